#pragma once
// The statement check that runs before every step: where break, pause,
// hang-up, stop and resize requests take effect.
#include <cstdint>

#include "runframe/run_frame.h"

namespace qevnet::runframe {

// Costs one flag test when nothing is pending. `statement` identifies the
// step about to run (0: the same step goes on, as while line entry waits).
void check_break(RunFrame& frame, std::uint16_t statement = 0);
// The keyboard side: the pause key was pressed.
void request_pause(RunFrame& frame);
// Ends the run in order when the terminal hung up or a polite kill arrived.
void check_hang_up(RunFrame& frame);
// Stop, continue and resize: what any wait must act on, even the last one.
void take_terminal_requests(RunFrame& frame);
// The break end: "*Break*", then the orderly end. Does not return.
[[noreturn]] void break_stop(RunFrame& frame);

}  // namespace qevnet::runframe
