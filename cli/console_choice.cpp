/*
 * Turns the command line and the environment into the console to run on. terminal_facts gathers
 * what is known of the terminal, the codec chooses a profile from it, and console_options joins
 * that profile with --plain and --idle; shell_console chains these steps over the standard
 * endpoints.
 */
#include "cli/console_choice.h"

#include <cstdlib>

namespace qevnet::cli {
namespace {

// An unset variable reads as empty, because a std::string must not be built from a null pointer.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

codec::TerminalFacts terminal_facts(const CommandLine& command_line) {
  codec::TerminalFacts facts;
  // Left unset without --charset, so the profile choice can tell an explicit charset from none.
  if (command_line.charset) facts.charset = charset_of(*command_line.charset);
  facts.term = environment("TERM");
  facts.colorterm = environment("COLORTERM");
  facts.lc_all = environment("LC_ALL");
  facts.lc_ctype = environment("LC_CTYPE");
  facts.lang = environment("LANG");
  return facts;
}

runframe::ConsoleOptions console_options(const CommandLine& command_line, const codec::TerminalProfile& profile) {
  runframe::ConsoleOptions options;
  options.profile = profile;
  // A terminal without escape sequences cannot be painted.
  if (!profile.escape_sequences || command_line.plain) options.screen = runframe::ScreenKind::plain;
  // Passes on all three states: no option, 0 for no limit, or a duration.
  options.idle_limit = command_line.idle;
  return options;
}

codec::Charset charset_of(CharsetChoice choice) {
  return choice == CharsetChoice::cp437 ? codec::Charset::cp437 : codec::Charset::utf8;
}

ConsoleChoice shell_console(const CommandLine& command_line) {
  return {platform::standard_endpoints(),
          console_options(command_line, codec::choose_terminal_profile(terminal_facts(command_line))), {}, {}};
}

}  // namespace qevnet::cli
