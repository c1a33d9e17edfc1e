#pragma once
// What the run shows and logs while it waits for the application file's
// lock: after about a second of an ordinary close, a notice on the screen;
// answers written without the lock, a line on the operator's log.
#include "runframe/run_frame.h"

namespace qevnet::runframe {

inline constexpr std::string_view saving_notice = " Saving your answers, one moment please...";

// Points the file table's lock waits, and every wait for a file, at
// `frame`: the screen is shown before they block.
void hear_lock_waits(RunFrame& frame);

}  // namespace qevnet::runframe
