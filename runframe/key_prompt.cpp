#include "runframe/key_prompt.h"

#include <optional>

#include "runframe/message_table.h"
#include "runframe/standard_output.h"
#include "runframe/waiting.h"

namespace qevnet::runframe {
namespace {

// A short settling pause before the prompt's wait, so that a key still
// bouncing from the last entry is not taken as the answer.
void settle() {
  volatile int steps = 0;
  for (int round = 0; round < 200; ++round)
    for (int step = 0; step < 1000; ++step) steps = steps + 1;
}

// The pause key is the keyboard side's until the run is over: it is
// consumed there and answers nothing.
bool answered(Keyboard& keyboard) {
  while (const auto key = take_key(keyboard)) {
    if (*key != codec::Key::pause) return true;
  }
  return false;
}

// A key, or whatever else ends a wait: a hang-up, a signal, a time limit
// that runs out (the prompt then answers itself), or `until`.
void wait_for_any_key(RunFrame& frame, std::optional<Clock::time_point> until = std::nullopt) {
  auto& requests = frame.requests;
  while (!answered(frame.keyboard) && keys_can_arrive(frame.keyboard) && (!until || Clock::now() < *until)) {
    take_signal_requests(requests);
    take_terminal_requests(frame);
    if (requests.hang_up || requests.time_up != TimeUp::no) break;
    wait_for_input(frame, until);
  }
}

}  // namespace

void hold_closing_text(RunFrame& frame) {
  print_text(frame.output, frame.screen, frame.display, return_to_board);
  discard_typed_ahead(frame.keyboard, frame.requests);  // keys sent before the text do not dismiss it
  wait_for_any_key(frame, Clock::now() + closing_text_stands);
}

void key_prompt(RunFrame& frame) {
  write_message(frame.output, frame.screen, frame.display, "\r\n");
  write_message(frame.output, frame.screen, frame.display, error_message(base::text_key::hit_any_key));
  show_console(frame);
  settle();
  discard_typed_ahead(frame.keyboard, frame.requests);
  wait_for_any_key(frame);
  discard_typed_ahead(frame.keyboard, frame.requests);
  write_message(frame.output, frame.screen, frame.display, "\r\n");
}

}  // namespace qevnet::runframe
