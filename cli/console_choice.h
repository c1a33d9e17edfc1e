#pragma once
// Which console the run gets and how it uses it, from the command line and
// the environment: the shell's terminal with a painted screen, or plain
// lines (TERM=dumb, --plain).
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "platform/endpoints.h"
#include "codec/terminal_profile.h"
#include "runframe/console_options.h"

namespace qevnet::cli {

struct ConsoleChoice {
  platform::ConsoleEndpoints endpoints;
  runframe::ConsoleOptions options;
  std::vector<std::string> notes;  // lines for the operator's log, said as the run starts
};

// The options for the terminal that TERM names and the profile describes.
runframe::ConsoleOptions console_options(const CommandLine& command_line, std::string_view term,
                                         const codec::TerminalProfile& profile);

codec::Charset charset_of(CharsetChoice choice);

// The console of a program started from a shell: the terminal as the
// environment describes it, its characters as --charset says if given.
ConsoleChoice shell_console(const CommandLine& command_line);

}  // namespace qevnet::cli
