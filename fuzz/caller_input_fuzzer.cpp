// A telnet caller's bytes the whole way they go in a door: the telnet link,
// the key decoder, the line editor over a painted form. Whatever arrives,
// nothing crashes or leaks, the editor's invariants hold after every key
// (fuzz/support/entry_checks.h), the replies are whole negotiations (or the
// service's one question for the terminal type), a told window size and
// terminal type are within their bounds, and
// nothing received while the link skips a caller's compressed stream comes
// out as data. (What the screen then shows is the line_entry target's.)
//
// Input: 1 option byte (bit 0: code page 437 keys, as from a board's caller,
// else UTF-8; bit 1: PC ANSI keys; bit 2: the link of a telnet service,
// which asks for the window size and terminal type, else a door's), then
// pieces: a control byte (bit 0: the
// input went quiet first, as the wait tells the link and the decoder; bit 1:
// no further key is waiting, so gathered typeahead goes in; bits 2 to 7: the
// piece's length) and that many bytes, as one read from the socket.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/key_decoder.h"
#include "codec/telnet_link.h"
#include "console/line_editor.h"
#include "console/text_screen.h"
#include "fuzz/support/entry_checks.h"

namespace {

using namespace qevnet;

constexpr unsigned char IAC = 255, WILL = 251, DONT = 254;
constexpr std::string_view ttype_send = "\xff\xfa\x18\x01\xff\xf0";

// `ttype_asked`: how often the terminal type was asked for so far.
void check_replies(std::string_view replies, int& ttype_asked) {
  for (std::size_t at = 0; at < replies.size();) {
    if (replies.substr(at, ttype_send.size()) == ttype_send) {
      if (++ttype_asked > 1) fuzz::fail("the terminal type asked for twice");
      at += ttype_send.size();
      continue;
    }
    if (at + 3 > replies.size()) fuzz::fail("a reply that is not a whole negotiation");
    const auto command = static_cast<unsigned char>(replies[at + 1]);
    if (static_cast<unsigned char>(replies[at]) != IAC || command < WILL || command > DONT) {
      fuzz::fail("a reply that is not a negotiation");
    }
    at += 3;
  }
}

void check_told(const codec::TelnetLink& link) {
  if (const auto size = link.window_size()) {
    if (size->rows < 1 || size->columns < 1 || size->rows > codec::TelnetLink::max_window_side ||
        size->columns > codec::TelnetLink::max_window_side) {
      fuzz::fail("a window size out of bounds");
    }
  }
  if (const auto type = link.terminal_type()) {
    if (type->empty() || type->size() > 40) fuzz::fail("a terminal type of the wrong length");
    for (const char c : *type) {
      if (c < 0x21 || c > 0x7E || (c >= 'A' && c <= 'Z')) fuzz::fail("a terminal type with a byte it cannot have");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint8_t options = input.ConsumeIntegral<std::uint8_t>();
  const bool cp437 = options & 1;
  codec::TelnetLink link((options & 4) != 0 ? codec::TelnetRole::service : codec::TelnetRole::door);
  int ttype_asked = 0;
  check_replies(link.take_replies(), ttype_asked);
  codec::KeyDecoder decoder(cp437 ? codec::InputCharset::cp437 : codec::InputCharset::utf8, (options & 2) != 0);
  console::TextScreen screen = fuzz::painted_screen();
  console::set_cursor(screen, 4, 10);
  fuzz::Entry entry = fuzz::begin(screen);

  while (input.remaining_bytes() > 0) {
    const std::uint8_t control = input.ConsumeIntegral<std::uint8_t>();
    if (control & 1) {
      if (decoder.mid_sequence()) decoder.timeout();
      link.input_went_quiet();
      fuzz::feed_keys(decoder, entry, screen);
    }
    const std::string bytes = input.ConsumeBytesAsString(control >> 2);
    const bool was_skipping = link.skipping();
    const std::string keys = link.receive(bytes);
    if (keys.size() > bytes.size()) fuzz::fail("more data than bytes received");
    if (was_skipping && !keys.empty()) fuzz::fail("a compressed stream's bytes came out as data");
    check_replies(link.take_replies(), ttype_asked);
    check_told(link);
    for (const char c : keys) {
      decoder.feed(static_cast<std::uint8_t>(c));
      fuzz::feed_keys(decoder, entry, screen);
    }
    if (control & 2) {
      console::flush_typeahead(entry.editor, screen);
      fuzz::check(entry, screen);
    }
  }
  decoder.timeout();
  fuzz::feed_keys(decoder, entry, screen);
  console::flush_typeahead(entry.editor, screen);
  fuzz::check(entry, screen);
  return 0;
}
