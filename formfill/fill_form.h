#pragma once
// One run of the program: paint the form, read the nine answers, append
// them to the application file, and print the closing text.
#include "formfill/settings.h"
#include "runframe/run_frame.h"

namespace qevnet::formfill {

inline constexpr int field_count = 9;
inline constexpr int answer_column = 10;
constexpr int field_row(int field) { return 2 * field + 2; }  // field 1..9

// The sequence; it ends the program and does not return.
void fill_form(runframe::RunFrame& frame, const Settings& settings);
// The error handler armed by fill_form; it ends the program too.
void show_error_screen(runframe::RunFrame& frame, const Settings& settings);

}  // namespace qevnet::formfill
