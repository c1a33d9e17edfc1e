// A telnet caller's bytes the whole way they go in a door: the telnet link,
// the key decoder, the line editor over a painted form. Whatever arrives,
// nothing crashes or leaks, the editor's invariants hold after every key
// (fuzz/support/entry_checks.h), the replies are whole negotiations, and
// nothing received while the link skips a caller's compressed stream comes
// out as data. (What the screen then shows is the line_entry target's.)
//
// Input: 1 option byte (bit 0: code page 437 keys, as from a board's caller,
// else UTF-8; bit 1: PC ANSI keys), then pieces: a control byte (bit 0: the
// input went quiet first, as the wait tells the link and the decoder; bit 1:
// no further key is waiting, so gathered typeahead goes in; bits 2 to 7: the
// piece's length) and that many bytes, as one read from the socket.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "codec/key_decoder.h"
#include "codec/telnet_link.h"
#include "console/line_editor.h"
#include "console/text_screen.h"
#include "fuzz/support/entry_checks.h"

namespace {

using namespace qevnet;

constexpr unsigned char IAC = 255, WILL = 251, DONT = 254;

void check_replies(const std::string& replies) {
  if (replies.size() % 3 != 0) fuzz::fail("a reply that is not a whole negotiation");
  for (std::size_t at = 0; at < replies.size(); at += 3) {
    const auto command = static_cast<unsigned char>(replies[at + 1]);
    if (static_cast<unsigned char>(replies[at]) != IAC || command < WILL || command > DONT) {
      fuzz::fail("a reply that is not a negotiation");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint8_t options = input.ConsumeIntegral<std::uint8_t>();
  const bool cp437 = options & 1;
  codec::TelnetLink link;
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
    check_replies(link.take_replies());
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
