#pragma once
// The entry of a run: start-up, the sequence, the orderly end.
#include "platform/endpoints.h"
#include "runframe/console_options.h"
#include "runframe/run_frame.h"

namespace qevnet::runframe {

// One run on the given console: start-up, then `sequence`, which ends the
// run through the orderly end; returns the exit status (0 for every end).
// Signal handlers are the caller's business: this runs in a test process
// as well as in the program.
// `heard_end`, if given, is told how the run ended.
int run_program(const platform::ConsoleEndpoints& endpoints, const ConsoleOptions& options,
                const Sequence& sequence, const EndListener& heard_end = {});

// The process entry: the standard descriptors and the signal handlers,
// then run_program on `endpoints`. The handlers stay: the process exits next.
int start_program(platform::ConsoleEndpoints endpoints, const ConsoleOptions& options, const Sequence& sequence,
                  const EndListener& heard_end = {});

}  // namespace qevnet::runframe
