#pragma once
// Every run ends here, once: whatever asks for the end (the ninth answer,
// the error screen, a fatal report, a break, a hang-up, a signal, a time
// limit) only records that it did and returns; the sequences then skip
// every step left and return to the run's entry point, which runs the end:
// files closed, what the caller is told, the key prompt where it belongs,
// the terminal given back.
#include "runframe/run_frame.h"

namespace qevnet::runframe {

// The normal end of a sequence: no error is in progress any more.
void end_program(RunFrame& frame);
// The run is to end, with what frame.error and frame.requests say of why.
void ask_for_end(RunFrame& frame);
// The end itself, at the top of the run; it runs once.
void finish_run(RunFrame& frame);

}  // namespace qevnet::runframe
