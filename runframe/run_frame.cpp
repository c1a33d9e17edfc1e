#include "runframe/run_frame.h"

namespace qevnet::runframe {

void show_console(RunFrame& frame) {
  if (!frame.keyboard.replies.empty()) {
    send_protocol(frame.display, frame.keyboard.replies, frame.requests);
    frame.keyboard.replies.clear();
  }
  send_pending_output(frame.output);
  show_screen(frame.display, frame.screen, frame.requests);
}

}  // namespace qevnet::runframe
