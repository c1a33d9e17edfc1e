// Terminal input bytes through the key decoder into the line editor over a
// painted form. Whatever arrives, the line never passes 255 bytes, the cells
// from the start cell show exactly the line (while its text cannot have
// scrolled the window), the screen cursor stands on the cell of edit_cursor,
// and the rendered screen reaches the terminal as glyphs only.
//
// Input: 3 option bytes (charset and keys, start row, start column), then
// pairs of a control byte (bit 0: input went quiet first, so timeout();
// bit 1: no further key is waiting, so gathered typeahead goes in; bits 2
// to 4 all set: show the screen on the terminal now, kept rare because the
// renderer dominates the run time) and an input byte.
// The terminal is compared with the model in full at the end.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "console/line_editor.h"
#include "console/text_screen.h"
#include "fuzz/support/output_checks.h"
#include "codec/key_decoder.h"

namespace {

using namespace qevnet;
using console::LineEditor;
using console::TextScreen;

constexpr int last_window_cell = 24 * 80 - 1;

struct Entry {
  LineEditor editor;
  int start_cell = 0;       // the cell that shows text position 0
  bool cannot_scroll = false;
};

int cursor_cell(const TextScreen& screen) { return (screen.cursor_row - 1) * 80 + (screen.cursor_column - 1); }

Entry begin(TextScreen& screen) {
  Entry entry;
  console::begin_entry(entry.editor, screen);
  entry.start_cell = cursor_cell(screen);
  // The longest line and the blank after it stay inside the text window.
  entry.cannot_scroll = screen.cursor_row <= 24 && entry.start_cell + console::max_line_length <= last_window_cell;
  return entry;
}

void check(const Entry& entry, const TextScreen& screen) {
  const LineEditor& editor = entry.editor;
  if (editor.edit_length > console::max_line_length) fuzz::fail("line longer than 255 bytes");
  if (editor.edit_cursor > editor.edit_length) fuzz::fail("cursor past the end of the line");
  if (editor.typeahead_count < 0 || editor.typeahead_count > console::typeahead_limit) {
    fuzz::fail("typeahead out of range");
  }
  if (!entry.cannot_scroll) return;
  for (int p = 0; p < editor.edit_length; ++p) {
    const int at = (entry.start_cell + p) * 2;
    if (screen.cells[at] != editor.edit_text[p] || screen.cells[at + 1] != base::plain_attribute) {
      fuzz::fail("cell of text position " + std::to_string(p) + " does not show the line");
    }
  }
  if (cursor_cell(screen) != entry.start_cell + editor.edit_cursor) {
    fuzz::fail("screen cursor not on the cell of edit_cursor");
  }
}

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

// The form under the field: dots in yellow on blue, unlike typed text.
TextScreen painted_screen() {
  TextScreen screen;
  console::clear_screen(screen);
  for (int at = 0; at < base::cell_memory_bytes; at += 2) screen.cells[at] = '.', screen.cells[at + 1] = 0x1E;
  return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint8_t options = input.ConsumeIntegral<std::uint8_t>();
  const bool cp437 = options & 1;
  const codec::TerminalProfile profile{cp437 ? codec::Charset::cp437 : codec::Charset::utf8,
                                          codec::ColourDepth::ansi16, (options & 2) != 0};
  TextScreen screen = painted_screen();
  console::set_cursor(screen, input.ConsumeIntegralInRange(1, 25), input.ConsumeIntegralInRange(1, 80));
  codec::KeyDecoder decoder(cp437 ? codec::InputCharset::cp437 : codec::InputCharset::utf8,
                               profile.pc_ansi_keys);
  fuzz::CheckedTerminal terminal(profile, 25, 80);
  Entry entry = begin(screen);
  unsigned bells_shown = 0;

  while (input.remaining_bytes() >= 2) {
    const std::uint8_t control = input.ConsumeIntegral<std::uint8_t>();
    if (control & 1) decoder.timeout();
    decoder.feed(input.ConsumeIntegral<std::uint8_t>());
    while (decoder.has_key()) {
      const codec::Key key = decoder.take_key();
      if (key == codec::Key::pause) continue;  // the run frame's, not the editor's
      const console::KeyOutcome outcome = console::handle_key(entry.editor, screen, key, true);
      check(entry, screen);
      if (outcome != console::KeyOutcome::go_on) {
        console::finish_entry(entry.editor, screen);
        screen.editing_mode = false;
        console::new_line(screen);
        entry = begin(screen);
      }
    }
    if (control & 2) {
      console::flush_typeahead(entry.editor, screen);
      check(entry, screen);
    }
    if ((control & 0x1C) == 0x1C) show(terminal, screen, entry.editor, false, bells_shown);
  }
  decoder.timeout();
  console::flush_typeahead(entry.editor, screen);
  check(entry, screen);
  show(terminal, screen, entry.editor, true, bells_shown);
  return 0;
}
