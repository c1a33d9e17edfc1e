#pragma once
// "Hit any key to return to system": the end of a run that a break or a
// fatal error stopped, on a console that can answer; and a board door's
// closing text, which stands until a key or thirty seconds.
#include <chrono>
#include <string_view>

#include "runframe/run_frame.h"

namespace qevnet::runframe {

// Writes the prompt, throws away the keys typed ahead of it, and waits for
// one more key (or the terminal going away).
void key_prompt(RunFrame& frame);

inline constexpr auto closing_text_stands = std::chrono::seconds(30);
inline constexpr std::string_view return_to_board = "Press a key to return to the board.";

// A door's normal end: the closing text stands, with a line under it, until
// the caller presses a key or closing_text_stands pass; a hang-up, a signal
// or the time left ends it too. Without it the board would draw its menu
// over the text before anyone could read where to send the application.
void hold_closing_text(RunFrame& frame);

}  // namespace qevnet::runframe
