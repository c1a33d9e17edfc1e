#include "runframe/statement_check.h"

#include "runframe/message_table.h"
#include "runframe/orderly_end.h"
#include "runframe/waiting.h"

namespace qevnet::runframe {
namespace {

using codec::Key;

// A key pressed while paused: Insert and the pause key itself are consumed
// without effect; any other key resumes and is consumed.
void take_paused_key(Requests& requests, Key key) {
  if (key == Key::insert || key == Key::pause) return;
  requests.paused = false;
}

// A terminal that went away leaves the keys it sent before: they are
// taken as typed first, and the steps between them (an answer written)
// are done, so the hang-up ends the run at the first wait for a key that
// finds none. A signal to end does not wait for them.
bool keys_before_the_hang_up(RunFrame& frame, bool waiting_for_key) {
  auto& requests = frame.requests;
  if (requests.ending_signal != 0) return false;
  read_to_the_end(frame.keyboard, requests);
  if (waiting_for_key && !key_already_read(frame.keyboard)) return false;
  requests.pending = true;  // looked at again at the next check
  return true;
}

// Signals first, each taken once; false when the run is to end.
bool take_outside_requests(RunFrame& frame, bool waiting_for_key = true) {
  take_signal_requests(frame.requests);
  if (frame.requests.hang_up && keys_before_the_hang_up(frame, waiting_for_key)) return true;
  // The run is about to end: a terminal that stopped reading must not hold
  // that up for the minute it takes to count as gone.
  if (frame.requests.hang_up || frame.requests.break_requested || frame.requests.time_up != TimeUp::no) {
    begin_display_end(frame.display);
  }
  if (frame.requests.hang_up || frame.requests.time_up != TimeUp::no) {
    ask_for_end(frame);  // the end says what happened, once the answers are saved
    return false;
  }
  take_terminal_requests(frame);
  return true;
}

void hold_while_paused(RunFrame& frame) {
  auto& requests = frame.requests;
  if (!keys_can_arrive(frame.keyboard)) requests.paused = false;  // no key could resume it
  while (requests.paused) {
    if (!take_outside_requests(frame) || !requests.paused) return;
    if (const auto key = take_key(frame.keyboard)) {
      take_paused_key(requests, *key);
    } else {
      wait_for_input(frame);
    }
  }
}

void take_requests(RunFrame& frame, bool waiting_for_key) {
  auto& requests = frame.requests;
  if (!take_outside_requests(frame, waiting_for_key)) return;
  if (requests.pause) {
    requests.pause = false;
    requests.paused = !requests.paused;
  }
  if (requests.paused) hold_while_paused(frame);
  if (frame.end_asked) return;
  if (requests.break_requested) {
    requests.break_requested = false;
    break_stop(frame);
  }
}

}  // namespace

bool take_requests_at_check(RunFrame& frame, std::uint16_t statement) {
  take_requests(frame, statement == 0);
  return !frame.end_asked;
}

void break_stop(RunFrame& frame) {
  console::hide_cursor(frame.screen);
  discard_typed_ahead(frame.keyboard, frame.requests);
  frame.error.code = base::error::break_marker;
  write_message(frame.output, frame.screen, frame.display, error_message(base::text_key::break_text));
  ask_for_end(frame);
}

}  // namespace qevnet::runframe
