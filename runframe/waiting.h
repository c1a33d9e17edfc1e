#pragma once
// What every wait of the run does: the console shown first (and the telnet
// replies with it), stop, continue and resize taken at once, then a wait for
// keys, a request or a time limit; and the limits' end told to every wait
// of the system.
#include <optional>

#include "runframe/run_frame.h"

namespace qevnet::runframe {

// Stop, continue and resize: what any wait must act on, even the last one.
void take_terminal_requests(RunFrame& frame);
// Shows the console, then waits for a key, a request or a time limit, or
// until `until` when given.
void wait_for_input(RunFrame& frame, std::optional<Clock::time_point> until = std::nullopt);
// A telnet caller's window resized (a new size told by NAWS): redrawn to fit.
void take_telnet_resize(RunFrame& frame);
// After keys or a wait: a key restarts the time without one and takes the
// notice away; a limit that ran out is reported; a notice due is shown.
void watch_the_time(RunFrame& frame);
// Tells every wait of the system when the next limit runs out.
void keep_wait_terms(const TimeLimits& limits);

}  // namespace qevnet::runframe
