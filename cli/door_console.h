#pragma once
// The console of a door run: the caller's terminal as the board's drop file
// describes it, the limits it sets, and the terminal a bulletin board's
// caller has (a PC ANSI terminal taking raw code page 437; or, without
// ANSI, plain lines).
#include <string>
#include <variant>

#include "cli/command_line.h"
#include "cli/console_choice.h"

namespace qevnet::cli {

// Door mode's default for --idle.
inline constexpr std::chrono::milliseconds door_idle_default = std::chrono::minutes(5);

// The console of a door run, read from the drop file at `drop_file`, with a
// note for the operator's log where the caller is not where the file says;
// or the one-line message for standard error when the drop file cannot be
// used (the run then draws nothing, writes nothing and ends with status 2).
std::variant<ConsoleChoice, std::string> door_console(const CommandLine& command_line, const std::string& drop_file);

}  // namespace qevnet::cli
