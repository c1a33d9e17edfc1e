// Terminal input bytes through the key decoder into the line editor over a
// painted form. Whatever arrives, the line never passes 255 bytes, the cells
// from the start cell show exactly the line (while its text cannot have
// scrolled the window), the screen cursor stands on the cell of edit_cursor,
// and the rendered screen reaches the terminal as glyphs only.
//
// Input: 3 option bytes (charset, keys and a door's caller, start row,
// start column), then
// pairs of a control byte (bit 0: input went quiet first, so timeout();
// bit 1: no further key is waiting, so gathered typeahead goes in; bits 2
// to 4 all set: show the screen on the terminal now, kept rare because the
// renderer dominates the run time; bit 5: a burst of input ends) and an
// input byte.
// The terminal is compared with the model in full at the end.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "console/line_editor.h"
#include "console/text_screen.h"
#include "fuzz/support/entry_checks.h"
#include "fuzz/support/output_checks.h"
#include "codec/key_decoder.h"

namespace {

using namespace qevnet;
using console::LineEditor;
using console::TextScreen;
using fuzz::Entry;

// Shows the screen as read_line does while it waits for a key.
void show(fuzz::CheckedTerminal& terminal, TextScreen& screen, const LineEditor& editor, bool compare,
          unsigned& bells_shown) {
  console::show_cursor(screen, editor.insert_mode ? console::insert_cursor_shape : console::normal_cursor_shape);
  const codec::CursorView view{screen.cursor_shown, screen.cursor_row,
                                  std::min<int>(screen.cursor_column, 80),
                                  screen.shown_shape == console::insert_cursor_shape};
  terminal.render(screen.cells, view, screen.bells_rung != bells_shown ? 1 : 0, compare);
  bells_shown = screen.bells_rung;
  console::hide_cursor(screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint8_t options = input.ConsumeIntegral<std::uint8_t>();
  const bool cp437 = options & 1;
  codec::TerminalProfile profile;
  profile.charset = cp437 ? codec::Charset::cp437 : codec::Charset::utf8;
  profile.pc_ansi_keys = (options & 2) != 0;
  TextScreen screen = fuzz::painted_screen();
  console::set_cursor(screen, input.ConsumeIntegralInRange(1, 25), input.ConsumeIntegralInRange(1, 80));
  // A door's caller: 0x7F and CR NUL as callers send them and, on code
  // page 437, UTF-8 characters that arrive whole.
  const bool door_caller = (options & 4) != 0;
  const auto charset = !cp437 ? codec::InputCharset::utf8
                       : door_caller ? codec::InputCharset::cp437_or_utf8
                                     : codec::InputCharset::cp437;
  codec::KeyDecoder decoder(charset, profile.pc_ansi_keys, door_caller);
  fuzz::CheckedTerminal terminal(profile, 25, 80);
  Entry entry = fuzz::begin(screen);
  unsigned bells_shown = 0;

  while (input.remaining_bytes() >= 2) {
    const std::uint8_t control = input.ConsumeIntegral<std::uint8_t>();
    if (control & 1) decoder.timeout();
    decoder.feed(input.ConsumeIntegral<std::uint8_t>());
    if (control & 0x20) decoder.end_of_burst();
    fuzz::feed_keys(decoder, entry, screen);
    if (control & 2) {
      console::flush_typeahead(entry.editor, screen);
      fuzz::check(entry, screen);
    }
    if ((control & 0x1C) == 0x1C) show(terminal, screen, entry.editor, false, bells_shown);
  }
  decoder.timeout();
  console::flush_typeahead(entry.editor, screen);
  fuzz::check(entry, screen);
  show(terminal, screen, entry.editor, true, bells_shown);
  return 0;
}
