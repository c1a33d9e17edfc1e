#pragma once
// The console of a telnet service (--telnet): standard input and output are
// a caller's telnet connection with nobody in front (inetd, a
// socket-activated service). qevnet negotiates for itself first: echo and
// character mode, the caller's window size and terminal type, waiting at
// most telnet_greeting_wait for the answers. The terminal type chooses the
// characters (code page 437 and the PC ANSI conventions for a PC ANSI
// terminal, UTF-8 otherwise; --charset overrides), "dumb" plain lines; the
// window size spares the size question. The idle limit is on by default, as
// for a door.
#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include "cli/command_line.h"
#include "cli/console_choice.h"

namespace qevnet::cli {

inline constexpr std::chrono::milliseconds telnet_greeting_wait = std::chrono::seconds(2);

// The options for a caller whose link has negotiated (the terminal type
// and window size it told, if any) and who typed `typed_ahead` meanwhile.
runframe::ConsoleOptions telnet_options(const CommandLine& command_line, std::shared_ptr<codec::TelnetLink> link,
                                        std::string typed_ahead);

// The console, or the one-line message for standard error when standard
// input is no connection (the run then draws nothing, writes nothing and
// ends with status 2).
std::variant<ConsoleChoice, std::string> telnet_console(const CommandLine& command_line);

}  // namespace qevnet::cli
