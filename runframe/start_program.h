#pragma once
// The process entry of the run frame.
#include "runframe/run_frame.h"

namespace qevnet::runframe {

// The process entry: start-up, then `sequence` (the form-filling sequence),
// then the orderly end. Returns the exit status, which is always 0.
int start_program(const Handler& sequence);

}  // namespace qevnet::runframe
