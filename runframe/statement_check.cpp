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

// Signals first, each taken once; false when a hang-up ended the run.
bool take_outside_requests(RunFrame& frame) {
  take_signal_requests(frame.requests);
  // The run is about to end: a terminal that stopped reading must not hold
  // that up for the minute it takes to count as gone.
  if (frame.requests.hang_up || frame.requests.break_requested || frame.requests.time_up != TimeUp::no) {
    begin_display_end(frame.display);
  }
  if (frame.requests.hang_up) {
    end_program(frame);
    return false;
  }
  if (frame.requests.time_up != TimeUp::no) {
    console::hide_cursor(frame.screen);
    write_message(frame.output, frame.screen, frame.display, "\r\n" + time_up_text(frame.requests.time_up, frame.limits) + "\r\n");
    end_program(frame);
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

void take_requests(RunFrame& frame) {
  auto& requests = frame.requests;
  if (!take_outside_requests(frame)) return;
  if (requests.pause) {
    requests.pause = false;
    requests.paused = !requests.paused;
  }
  if (requests.paused) hold_while_paused(frame);
  if (frame.ended) return;
  if (requests.break_requested) {
    requests.break_requested = false;
    break_stop(frame);
  }
}

}  // namespace

bool check_break(RunFrame& frame, std::uint16_t statement) {
  if (frame.ended) return false;
  if (statement != 0) frame.trap.statement = statement;
  if (!requests_pending(frame.requests)) return true;
  take_requests(frame);
  return !frame.ended;
}

void break_stop(RunFrame& frame) {
  console::hide_cursor(frame.screen);
  discard_typed_ahead(frame.keyboard, frame.requests);
  frame.error.code = base::error::break_marker;
  write_message(frame.output, frame.screen, frame.display, error_message(base::text_key::break_text));
  orderly_end(frame);
}

}  // namespace qevnet::runframe
