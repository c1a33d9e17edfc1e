#include "cli/option_table.h"

namespace qevnet::cli {

std::span<const OptionSpec> option_table() {
  static constexpr OptionSpec table[] = {
      {OptionId::help, "help", 'h', OptionArgument::none, nullptr, "print this help and exit"},
      {OptionId::version, "version", 'V', OptionArgument::none, nullptr, "print the version and exit"},
      {OptionId::door, "door", 'd', OptionArgument::required, "FILE",
       "run as a board's door; FILE is the drop file it wrote"},
      {OptionId::telnet, "telnet", 0, OptionArgument::none, nullptr,
       "serve the telnet caller on standard input and output"},
      {OptionId::idle, "idle", 0, OptionArgument::required, "MINUTES",
       "end after MINUTES without a key (0 never; doors, telnet 5)"},
      {OptionId::plain, "plain", 0, OptionArgument::none, nullptr,
       "ask each field on a line of its own; paint no form"},
      {OptionId::charset, "charset", 0, OptionArgument::required, "SET",
       "the terminal's characters: cp437 or utf8 (doors cp437)"},
      {OptionId::log, "log", 0, OptionArgument::required, "FILE",
       "append the run log and the operator's notes to FILE"},
  };
  return table;
}

}  // namespace qevnet::cli
