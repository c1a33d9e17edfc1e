#pragma once
// How the run is to use its console, chosen once before it starts: what
// the terminal expects, whether it gets a painted screen or plain lines,
// and how long a caller may stay.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "codec/telnet_link.h"
#include "codec/terminal_profile.h"
#include "platform/terminal_modes.h"

namespace qevnet::runframe {

enum class ScreenKind {
  painted,  // the 80x25 form, as the renderer draws it
  plain,    // a line for each field, nothing but glyphs, CR, LF, BS and BEL
};

struct ConsoleOptions {
  codec::TerminalProfile profile;
  ScreenKind screen = ScreenKind::painted;
  bool telnet = false;                              // the console speaks the telnet protocol
  // A telnet service's link, negotiated before the run (else a door's is
  // made), the keys typed meanwhile, and the window size the caller told.
  std::shared_ptr<codec::TelnetLink> telnet_link;
  std::string typed_ahead;
  std::optional<platform::TerminalSize> window_size;
  bool board_door = false;      // run from a board's drop file: the board takes the caller back after the end
  bool door_caller = false;     // a board's caller: 0x7F is Backspace, CR NUL is one Enter
  bool utf8_keys_too = false;   // code page 437, but a UTF-8 character sent whole is read as that
  std::optional<int> rows_hint;                     // a drop file's screen length
  std::optional<std::chrono::seconds> time_left;    // a drop file's time for the session
  std::optional<std::chrono::milliseconds> idle_limit;  // how long without a key (0: no limit)
};

}  // namespace qevnet::runframe
