#pragma once
// The display: the terminal that shows the text screen. It is entered once
// (raw mode, cursor hidden), brought up to date from the cell memory at every
// flush, redrawn whole after a resize or a stop, and given back at every end;
// a crash gives it back too.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_screen.h"
#include "platform/endpoints.h"
#include "codec/plain_line.h"
#include "codec/telnet_link.h"
#include "platform/terminal_modes.h"
#include "codec/terminal_profile.h"
#include "codec/terminal_renderer.h"
#include "runframe/console_options.h"
#include "runframe/requests.h"

namespace qevnet::runframe {

class PlainEcho;

struct Display {
  platform::Endpoint endpoint;                          // none: nothing is drawn
  platform::TerminalModes modes;                        // the driver settings we changed
  std::optional<codec::TerminalRenderer> renderer;   // a painted screen
  std::optional<codec::PlainLine> plain;             // or plain lines instead
  std::string plain_pending;                            // plain bytes not yet sent
  bool entered = false;                                 // the enter sequence was sent
  unsigned bells_sounded = 0;                           // of the screen's bells_rung
  bool gone = false;                                    // a write to it failed or stalled
  bool ending = false;                                  // the run ends: writes are bounded short
  bool behind = false;                                  // a write gave way to a request or a limit unsent
  // The size of a terminal that cannot tell it (a socket, a serial line):
  // what it answered when asked, or a guess.
  std::optional<platform::TerminalSize> told_size;
  std::string bottom_notice;                            // shown over the terminal's bottom row
  bool notice_rendered = false;                         // the last render had a notice over a row
  // The screen's counts at the last render: rows whose count moved since
  // are the ones the renderer looks at again.
  console::RowsSeen rendered_rows;
  codec::TelnetLink* telnet = nullptr;               // what goes out takes the telnet protocol
  PlainEcho* plain_entry = nullptr;                  // the entry on plain lines, while one runs
};

// A terminal that takes no byte for a minute is gone. At the end, the bytes
// that give it back get about a second.
inline constexpr int display_stall_ms = 60'000;
inline constexpr int display_end_bound_ms = 1'000;
inline constexpr int display_behind_bound_ms = 200;

// Sets the display up on `screen` and puts the terminal into raw mode: the
// terminal that keys come from when they are typed, else the screen's.
void open_display(Display& display, const platform::Endpoint& screen, const platform::Endpoint& keys,
                  bool keys_typed, const ConsoleOptions& options);

// Sends what changed on the screen and the bells rung since the last time
// (on plain lines: what was written to them). A display that is gone
// reports a hang-up.
void show_screen(Display& display, const console::TextScreen& screen, Requests& requests);

// Gives the terminal back: rendition, autowrap, cursor, driver settings.
// Idempotent.
void leave_display(Display& display, Requests& requests);
// Sends bytes that are no picture (a question to the terminal) as they are.
void send_to_terminal(Display& display, std::string_view bytes, Requests& requests);
// Telnet replies: protocol bytes, sent as they are, with the screen's bounds.
void send_protocol(Display& display, std::string_view bytes, Requests& requests);
// Whether the terminal's own driver knows its size.
bool display_knows_its_size(const Display& display);
// Uses `size` for a terminal that cannot tell its own.
void tell_display_size(Display& display, platform::TerminalSize size);
// A line over the terminal's bottom row until it is taken away ("": none).
void set_bottom_notice(Display& display, std::string_view text);

inline bool shows_plain_lines(const Display& display) { return display.plain.has_value(); }

// Plain lines: text (code page 437) with its own CR LF line ends, every
// other byte as its glyph.
void write_plain(Display& display, std::string_view text);

// From here on every write gets display_end_bound_ms at most.
void begin_display_end(Display& display);
// The display's own descriptors go; after the run.
void close_display(Display& display);

// The terminal may have changed behind our back (a stop and continue, a
// resize): raw mode again, and a whole redraw.
void reclaim_display(Display& display, const console::TextScreen& screen, Requests& requests);
void redraw_display(Display& display, const console::TextScreen& screen, Requests& requests);

}  // namespace qevnet::runframe
