#pragma once
// What main makes of its arguments before anything else happens: run the
// form, or answer --help, --version or a wrong command line and end without
// drawing anything or touching a file.
#include <cstdio>
#include <chrono>
#include <optional>
#include <string>

namespace qevnet::cli {

enum class CommandAction {
  run,           // no options: the program as it always runs
  show_help,
  show_version,
  refuse,        // a usage error: `refusal` says what is wrong
};

// What --charset names: the bytes the terminal shows and sends.
enum class CharsetChoice { cp437, utf8 };

struct CommandLine {
  CommandAction action = CommandAction::run;
  std::string refusal;  // one line, without the program name; outside text escaped
  std::optional<std::string> door_file;  // --door FILE
  bool telnet = false;                   // --telnet
  std::optional<std::chrono::milliseconds> idle;  // --idle MINUTES
  bool plain = false;                    // --plain
  std::optional<CharsetChoice> charset;  // --charset SET; none: the locale's, or a door's
  std::optional<std::string> log_file;   // --log FILE; none: standard error when it is no terminal
};

inline constexpr int exit_success = 0;
inline constexpr int exit_output_failed = 1;  // the help or version text could not be written
inline constexpr int exit_usage = 2;

// Parses with getopt_long (which may reorder argv). Every argument is read
// before the answer is chosen: a usage error anywhere wins over --help, and
// --help over --version.
CommandLine parse_command_line(int argc, char* argv[]);

// For every action but run: writes the help or version text to `out`, or
// the refusal and the hint to `err`, and returns the exit status.
int answer_without_running(const CommandLine& command_line, std::FILE* out, std::FILE* err);

}  // namespace qevnet::cli
