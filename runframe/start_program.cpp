#include "runframe/start_program.h"

#include <memory>
#include <new>

#include "platform/signals.h"
#include "platform/wait_terms.h"
#include "platform/system_check.h"
#include "runframe/error_trap.h"
#include "runframe/file_waits.h"
#include "runframe/screen_size.h"
#include "runframe/orderly_end.h"
#include "runframe/waiting.h"

namespace qevnet::runframe {
namespace {

void set_time_limits(TimeLimits& limits, const ConsoleOptions& options) {
  const auto now = Clock::now();
  if (options.time_left) limits.session_ends = session_end(now, *options.time_left);
  if (options.idle_limit && options.idle_limit->count() > 0) limits.idle_limit = *options.idle_limit;
  limits.last_key = now;
}

void set_up_console(RunFrame& frame, const platform::ConsoleEndpoints& endpoints, const ConsoleOptions& options) {
  frame.log = endpoints.log;
  hear_lock_waits(frame);
  open_standard_output(frame.output, endpoints);
  open_keyboard(frame.keyboard, endpoints.keys, endpoints.keys_redirected, options);
  open_display(frame.display, endpoints.screen, endpoints.keys, !endpoints.keys_redirected, options);
  if (options.telnet) {
    frame.telnet = options.telnet_link ? options.telnet_link : std::make_shared<codec::TelnetLink>();
    frame.keyboard.telnet = frame.display.telnet = frame.telnet.get();
  }
  frame.keyboard.cooked_left = frame.display.modes.typed_before_raw;
  type_ahead(frame.keyboard, options.typed_ahead);
  frame.door = options.board_door;
  // The limits run from the start: the size question waits within them too.
  set_time_limits(frame.limits, options);
  keep_wait_terms(frame.limits);
  if (keys_can_arrive(frame.keyboard)) platform::wait_terms().console_fd = frame.keyboard.endpoint.fd;
  if (options.window_size) {
    tell_display_size(frame.display, *options.window_size);
  } else {
    learn_screen_size(frame, options.rows_hint);
  }
}

void start_up(RunFrame& frame, const platform::ConsoleEndpoints& endpoints, const ConsoleOptions& options) {
  if (!platform::running_kernel_supported()) {
    route_error(frame, base::error::requires_newer_system);
    return;
  }
  try {
    set_up_console(frame, endpoints, options);
  } catch (const std::bad_alloc&) {
    route_error(frame, base::error::out_of_memory);
    return;
  }
  frame.error = CurrentError{};
  frame.trap = ErrorTrap{};
}

}  // namespace

int run_program(const platform::ConsoleEndpoints& endpoints, const ConsoleOptions& options,
                const Sequence& sequence, const EndListener& heard_end) {
  std::unique_ptr<RunFrame> frame;
  try {
    frame = std::make_unique<RunFrame>();
  } catch (const std::bad_alloc&) {
    return 0;  // not even room for the frame's records: nothing can be shown
  }
  frame->output.endpoint = endpoints.print_redirected ? endpoints.print : endpoints.screen;
  start_up(*frame, endpoints, options);
  if (!frame->end_asked) run_guarded(*frame, sequence);
  finish_run(*frame);  // the one end, whatever asked for it
  platform::wait_terms() = {};
  close_display(frame->display);
  close_standard_output(frame->output);
  if (heard_end) heard_end(frame->end);
  return 0;
}

int start_program(platform::ConsoleEndpoints endpoints, const ConsoleOptions& options, const Sequence& sequence,
                  const EndListener& heard_end) {
  platform::install_signal_handlers();
  const int status = run_program(endpoints, options, sequence, heard_end);
  // The handlers stay until the exit, which comes next: putting them back
  // would cost a system call each, and a signal landing between that and
  // the exit would end by its default a run that has already ended in order.
  platform::close_endpoints(endpoints);
  return status;
}

}  // namespace qevnet::runframe
