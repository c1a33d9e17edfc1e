#pragma once
// Which console the run gets and how it uses it, from the command line and
// the environment: the shell's terminal with a painted screen, or plain
// lines (TERM=dumb, --plain).
#include <string>
#include <vector>

#include "base/run_log.h"
#include "cli/command_line.h"
#include "codec/terminal_profile.h"
#include "platform/endpoints.h"
#include "runframe/console_options.h"

namespace qevnet::cli {

struct ConsoleChoice {
  platform::ConsoleEndpoints endpoints;
  runframe::ConsoleOptions options;
  std::vector<std::string> notes;  // lines for the operator's log, said as the run starts
  base::RunCaller caller;          // who the run is for, as a board's drop file says
};

// What the process environment says about the terminal (TERM, COLORTERM
// and the locale), and the character set --charset names.
codec::TerminalFacts terminal_facts(const CommandLine& command_line);

// The options for the terminal that the profile describes.
runframe::ConsoleOptions console_options(const CommandLine& command_line, const codec::TerminalProfile& profile);

codec::Charset charset_of(CharsetChoice choice);

// The console of a program started from a shell: the terminal as the
// environment describes it, its characters as --charset says if given.
ConsoleChoice shell_console(const CommandLine& command_line);

}  // namespace qevnet::cli
