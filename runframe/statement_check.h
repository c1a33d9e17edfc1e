#pragma once
// The statement check that runs before every step: where break, pause,
// hang-up, stop and resize requests take effect.
#include <cstdint>

#include "runframe/run_frame.h"

namespace qevnet::runframe {

// Costs two flag tests when nothing is pending. `statement` identifies the
// step about to run (0: the same step goes on, as while line entry waits).
// False when the run has ended (here or before): the step is not to run.
bool check_break(RunFrame& frame, std::uint16_t statement = 0);
// The break end: "*Break*", and the run is to end.
void break_stop(RunFrame& frame);

}  // namespace qevnet::runframe
