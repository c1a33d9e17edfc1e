#pragma once
// Routing of RunTimeErrors: to the armed handler, or to the fatal report.
#include "runframe/error_state.h"

namespace qevnet::runframe {

void arm_error_trap(ErrorTrap& trap, Handler handler);
// Runs `step`; a RunTimeError it raises is routed from here, and the step is
// not resumed.
void run_guarded(RunFrame& frame, const Handler& step);
// Records `code` with the current step's location and routes it: the
// handler (which ends the run), or the fatal report; then the run is to end.
void route_error(RunFrame& frame, ErrorCode code, base::ErrorCause cause = {});
// The fatal report for frame.error; the run is to end.
void report_fatal_error(RunFrame& frame);

}  // namespace qevnet::runframe
