#pragma once
// Every run ends here: files closed, the key prompt where it belongs, the
// terminal given back, and the process exits with status 0.
#include "runframe/run_frame.h"

namespace qevnet::runframe {

// The normal end: no error is in progress any more.
[[noreturn]] void end_program(RunFrame& frame);
// The end with the error (or break marker) still recorded in frame.error.
[[noreturn]] void orderly_end(RunFrame& frame);

}  // namespace qevnet::runframe
