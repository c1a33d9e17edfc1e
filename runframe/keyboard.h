#pragma once
// The keyboard: typed keys through the key decoder, with one key of
// lookahead; or, when standard input is a file or a pipe, its bytes as keys.
// A read that finds the terminal gone reports a hang-up.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/endpoints.h"
#include "platform/wait_terms.h"
#include "codec/key.h"
#include "codec/key_decoder.h"
#include "codec/telnet_link.h"
#include "codec/terminal_profile.h"
#include "runframe/console_options.h"
#include "runframe/requests.h"

namespace qevnet::runframe {

struct Keyboard {
  platform::Endpoint endpoint;
  bool redirected = false;                   // bytes of a file or a pipe, read as keys
  std::optional<codec::KeyDecoder> decoder;
  std::optional<codec::Key> lookahead;    // a key taken early to see what it is
  std::vector<std::uint8_t> input;           // redirected input, read ahead
  std::size_t input_position = 0;
  bool input_at_end = false;
  bool gone = false;                         // the terminal went away
  // Whether the kernel may hold keys not yet read: the last read filled its
  // buffer or brought several keys (a paste, whose sender may still be
  // writing). A read of one key that left room took all there was, so
  // single typing needs no second look to tell it from a burst.
  bool more_may_wait = true;
  codec::TelnetLink* telnet = nullptr;    // keys arrive through the telnet protocol
  std::string replies;                       // telnet replies not yet sent: they go with the screen
  // Bytes that the terminal had queued before raw mode, as many as are
  // left to read: in them an LF is the Enter that the driver turned into LF.
  std::size_t cooked_left = 0;
};

void open_keyboard(Keyboard& keyboard, const platform::Endpoint& keys, bool redirected,
                   const ConsoleOptions& options);

// Keys that were typed before the run began (while a telnet service
// negotiated), decoded as if they came now.
void type_ahead(Keyboard& keyboard, std::string_view bytes);

// Whether a typed key can still arrive.
bool keys_can_arrive(const Keyboard& keyboard);

// Reads whatever the terminal has sent within `timeout_ms` (-1: no limit)
// into the decoder; false when nothing came (the time ran out, a signal,
// the terminal gone). Partial escape sequences are given up on when the
// input goes quiet, and a telnet caller's compressed stream once it has
// been quiet for as long as the link asks.
bool pump_keys(Keyboard& keyboard, Requests& requests, int timeout_ms);
// The same, up to the moment `until` (none: no limit). `quiet_at_until`:
// the input has been quiet for as long as a telnet link asks once `until`
// comes without a byte.
bool pump_keys_until(Keyboard& keyboard, Requests& requests, std::optional<platform::WaitClock::time_point> until,
                     bool quiet_at_until);
// How long a wait for keys may last: no limit, or the quiet that ends a
// partial escape sequence or a telnet caller's compressed stream.
int key_wait_timeout(const Keyboard& keyboard);
// Whether a key is already read and decoded (the lookahead or the
// decoder's queue); it does not look at the terminal.
inline bool key_already_read(const Keyboard& keyboard) {
  return keyboard.lookahead || keyboard.decoder->has_key();
}
// The oldest key typed ahead, if any; it does not wait. Inline: every key
// asks, and nearly every wait asks once in vain before it.
inline std::optional<codec::Key> take_key(Keyboard& keyboard) {
  if (keyboard.lookahead) return std::exchange(keyboard.lookahead, std::nullopt);
  if (keyboard.decoder && keyboard.decoder->has_key()) return keyboard.decoder->take_key();
  return std::nullopt;
}
// Whether a key is already there (it is kept as the lookahead); the
// terminal is looked at again only when more_may_wait.
bool key_is_waiting(Keyboard& keyboard, Requests& requests);
// Throws away every key typed ahead: what has arrived up to now, however
// much keeps arriving.
void discard_typed_ahead(Keyboard& keyboard, Requests& requests);
// The terminal went away: what it sent before is read to its end (within a
// bound), so that those keys are taken as typed before the run ends.
void read_to_the_end(Keyboard& keyboard, Requests& requests);

// Redirected input: the next byte already read, if any.
std::optional<std::uint8_t> buffered_input_byte(Keyboard& keyboard);
// Waits for more of it; false when a signal cut the wait short. At its end
// input_at_end is set.
bool read_more_input(Keyboard& keyboard);

}  // namespace qevnet::runframe
