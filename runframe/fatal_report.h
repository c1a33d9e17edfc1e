#pragma once
// The fatal error report, and the operator's one-line cause of an error
// that the error screen does not name.
#include <string>
#include <string_view>

#include "console/text_screen.h"
#include "platform/endpoints.h"
#include "runframe/error_state.h"
#include "runframe/standard_output.h"

namespace qevnet::runframe {

// The report's text for an error, between its two line ends.
std::string fatal_report_text(const CurrentError& error);
// Writes the report for `error` through standard output.
void write_fatal_report(StandardOutput& output, console::TextScreen& screen, Display& display,
                        const CurrentError& error);
// What the operator is told of an error: its cause when a file step failed,
// "QEVNET.APP: cannot create: Permission denied (run-time error 75 at
// 1000:0004)", else "run-time error 75 (Path/File access error) at 1000:0004".
std::string operator_text(const CurrentError& error);
// operator_text after "qevnet: ", on the log when the log is not a terminal
// (it would be the screen).
void log_for_operator(const platform::Endpoint& log, const CurrentError& error);
// "qevnet: " and `text` as a line on the log, written as the run log's
// lines are: in one write, within a second, a reader that is gone costing
// the line, never the run.
void log_line(const platform::Endpoint& log, std::string_view text);

}  // namespace qevnet::runframe
