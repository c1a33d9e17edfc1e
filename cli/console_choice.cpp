#include "cli/console_choice.h"

#include <cstdlib>

namespace qevnet::cli {

runframe::ConsoleOptions console_options(const CommandLine& command_line, std::string_view term,
                                         const codec::TerminalProfile& profile) {
  runframe::ConsoleOptions options;
  options.profile = profile;
  // A dumb terminal (an editor's shell buffer, a serial console, a log)
  // cannot be painted, and not even a cursor can move back over a line.
  const bool dumb = term == "dumb";
  if (dumb || command_line.plain) options.screen = runframe::ScreenKind::plain;
  options.plain_cursor_moves = !dumb;
  options.idle_limit = command_line.idle;
  return options;
}

ConsoleChoice shell_console(const CommandLine& command_line) {
  const char* term = std::getenv("TERM");
  return {platform::standard_endpoints(),
          console_options(command_line, term ? term : "", codec::detect_terminal_profile_from_environment())};
}

}  // namespace qevnet::cli
