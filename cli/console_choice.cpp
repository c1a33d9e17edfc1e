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

codec::Charset charset_of(CharsetChoice choice) {
  return choice == CharsetChoice::cp437 ? codec::Charset::cp437 : codec::Charset::utf8;
}

ConsoleChoice shell_console(const CommandLine& command_line) {
  const char* term = std::getenv("TERM");
  codec::TerminalProfile profile = codec::detect_terminal_profile_from_environment();
  if (command_line.charset) profile.charset = charset_of(*command_line.charset);
  return {platform::standard_endpoints(), console_options(command_line, term ? term : "", profile), {}};
}

}  // namespace qevnet::cli
