#pragma once
// The options qevnet takes, as one table: the parser and the short usage
// follow it, and a test holds the manual page to it. A new option is one
// more row here, one more field in CommandLine and one more case in the
// parser.
#include <span>

namespace qevnet::cli {

enum class OptionId { help, version, door, telnet, idle, plain, charset, log };

enum class OptionArgument { none, required };

struct OptionSpec {
  OptionId id;
  const char* long_name;       // without the leading "--"
  char short_name;             // 0: no short form
  OptionArgument argument;
  const char* argument_name;   // shown in the usage, e.g. "FILE"; nullptr when there is none
  const char* description;     // one line of the usage
};

std::span<const OptionSpec> option_table();

}  // namespace qevnet::cli
