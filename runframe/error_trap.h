#pragma once
// Routing of RunTimeErrors: to the armed handler, or to the fatal report.
#include "runframe/run_frame.h"

namespace qevnet::runframe {

void arm_error_trap(RunFrame& frame, Handler handler);
// Runs `step`; a RunTimeError it raises is routed and never returns here.
void run_guarded(RunFrame& frame, const Handler& step);
// Records `code` with the current step's location and routes it.
[[noreturn]] void route_error(RunFrame& frame, ErrorCode code);
// Writes the report for frame.error, then the orderly end.
[[noreturn]] void report_fatal_error(RunFrame& frame);
// The report's text for an error (between its two line ends).
std::string fatal_report_text(const CurrentError& error);

}  // namespace qevnet::runframe
