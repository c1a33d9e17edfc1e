#include "runframe/key_prompt.h"

#include "runframe/message_table.h"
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

void wait_for_any_key(RunFrame& frame) {
  while (!answered(frame.keyboard) && keys_can_arrive(frame.keyboard) && !frame.requests.hang_up) {
    take_signal_requests(frame.requests);
    take_terminal_requests(frame);
    if (frame.requests.hang_up) break;
    wait_for_input(frame);
  }
  discard_typed_ahead(frame.keyboard, frame.requests);
}

}  // namespace

void key_prompt(RunFrame& frame) {
  write_message(frame.output, frame.screen, frame.display, "\r\n");
  write_message(frame.output, frame.screen, frame.display, error_message(base::text_key::hit_any_key));
  show_console(frame);
  settle();
  discard_typed_ahead(frame.keyboard, frame.requests);
  wait_for_any_key(frame);
  write_message(frame.output, frame.screen, frame.display, "\r\n");
}

}  // namespace qevnet::runframe
