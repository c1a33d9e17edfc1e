#include "runframe/error_trap.h"

#include <new>

#include "runframe/fatal_report.h"
#include "runframe/orderly_end.h"
#include "runframe/run_frame.h"
#include "runframe/statement_check.h"
#include "runframe/waiting.h"
#include "platform/wait_terms.h"

namespace qevnet::runframe {
namespace {

bool handler_takes(const RunFrame& frame, ErrorCode code) {
  return static_cast<bool>(frame.trap.handler) && base::is_numbered_error(code) && !frame.error.in_handler;
}

}  // namespace

void arm_error_trap(ErrorTrap& trap, Handler handler) { trap.handler = std::move(handler); }

void run_guarded(RunFrame& frame, const Handler& step) {
  try {
    step(frame);
  } catch (const base::RunTimeError& failure) {
    route_error(frame, failure.code(), failure.cause());
  } catch (const std::bad_alloc&) {
    route_error(frame, base::error::out_of_string_space);  // the nearest numbered error
  } catch (const base::StepInterrupted&) {
    // A wait was given up: for a request, a time limit or the console
    // gone. Whatever it was ends the run now.
    if (platform::console_hung_up()) report_hang_up(frame.requests);
    watch_the_time(frame);
    if (check_break(frame)) end_program(frame);
  }
}

void route_error(RunFrame& frame, ErrorCode code, base::ErrorCause cause) {
  record_error(frame.error, frame.trap, code, cause);
  if (frame.end.reason != EndReason::error && base::is_numbered_error(code)) {
    frame.end.reason = EndReason::error;
    frame.end.error = code;
    frame.end.cause = std::move(cause);
  }
  if (handler_takes(frame, code)) {
    log_for_operator(frame.log, frame.error);
    frame.error.in_handler = true;
    const Handler handler = frame.trap.handler;
    run_guarded(frame, handler);
    ask_for_end(frame);  // a handler that returns still ends the run
    return;
  }
  frame.error.in_handler = false;
  report_fatal_error(frame);
}

void report_fatal_error(RunFrame& frame) {
  write_fatal_report(frame.output, frame.screen, frame.display, frame.error);
  ask_for_end(frame);
}

}  // namespace qevnet::runframe
