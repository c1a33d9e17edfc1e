#include "runframe/start_program.h"

#include <unistd.h>

#include <memory>
#include <new>

#include "platform/signals.h"
#include "platform/system_check.h"
#include "platform/terminal.h"
#include "runframe/console_io.h"
#include "runframe/error_trap.h"
#include "runframe/orderly_end.h"

namespace qevnet::runframe {
namespace {

void set_up_console(RunFrame& frame) {
  frame.stdin_redirected = !platform::is_terminal(STDIN_FILENO);
  frame.stdout_redirected = !platform::is_terminal(STDOUT_FILENO);
  frame.screen.output_redirected = frame.stdout_redirected;
  platform::install_signal_handlers();
  frame.terminal_set_up = true;
  open_console(frame);
}

void start_up(RunFrame& frame) {
  if (!platform::running_kernel_supported()) route_error(frame, error::requires_newer_system);
  try {
    set_up_console(frame);
  } catch (const std::bad_alloc&) {
    route_error(frame, error::out_of_memory);
  }
  frame.error = CurrentError{};
  frame.handler = nullptr;
}

}  // namespace

int start_program(const Handler& sequence) {
  std::unique_ptr<RunFrame> frame;
  try {
    frame = std::make_unique<RunFrame>();
  } catch (const std::bad_alloc&) {
    return 0;  // not even room for the frame's records: nothing can be shown
  }
  start_up(*frame);
  run_guarded(*frame, sequence);
  end_program(*frame);  // the sequence ends the run itself; this is the safety net
}

}  // namespace qevnet::runframe
