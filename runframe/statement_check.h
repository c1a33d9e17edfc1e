#pragma once
// The statement check that runs before every step: where break, pause,
// hang-up, stop and resize requests take effect.
#include <cstdint>

#include "runframe/run_frame.h"

namespace qevnet::runframe {

// Takes the requests pending at a statement check; false when the run is
// to end.
bool take_requests_at_check(RunFrame& frame, std::uint16_t statement);

// Costs two flag tests when nothing is pending, inline, as every step and
// every key makes one. `statement` identifies the step about to run (0:
// the same step goes on, as while line entry waits). False when the run has
// ended (here or before): the step is not to run.
inline bool check_break(RunFrame& frame, std::uint16_t statement = 0) {
  if (frame.end_asked) return false;
  if (statement != 0) frame.trap.statement = statement;
  if (!requests_pending(frame.requests)) return true;
  return take_requests_at_check(frame, statement);
}
// The break end: "*Break*", and the run is to end.
void break_stop(RunFrame& frame);

}  // namespace qevnet::runframe
