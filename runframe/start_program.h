#pragma once
// The process entry of the run frame.
#include "runframe/run_frame.h"

namespace qevnet::runframe {

// The process entry: start-up, then `sequence` (the form-filling sequence),
// which ends the process through the orderly end with status 0. Returns
// (with 0) only when there is no memory even for the run frame's records.
int start_program(const Handler& sequence);

}  // namespace qevnet::runframe
