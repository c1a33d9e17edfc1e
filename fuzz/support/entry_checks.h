#pragma once
// The line editor's invariants over a painted form, for the fuzzers that
// feed it keys: the line never passes 255 bytes, the cells from the start
// cell show exactly the line (while its text cannot have scrolled the
// window), and the screen cursor stands on the cell of edit_cursor.
#include <algorithm>
#include <string>

#include "codec/key_decoder.h"
#include "console/line_editor.h"
#include "console/text_screen.h"
#include "fuzz/support/output_checks.h"

namespace qevnet::fuzz {

inline constexpr int last_window_cell = 24 * 80 - 1;

struct Entry {
  console::LineEditor editor;
  int start_cell = 0;  // the cell that shows text position 0
  bool cannot_scroll = false;
};

inline int cursor_cell(const console::TextScreen& screen) {
  return (screen.cursor_row - 1) * 80 + (screen.cursor_column - 1);
}

inline Entry begin(console::TextScreen& screen) {
  Entry entry;
  console::begin_entry(entry.editor, screen);
  entry.start_cell = cursor_cell(screen);
  // The longest line and the blank after it stay inside the text window.
  entry.cannot_scroll = screen.cursor_row <= 24 && entry.start_cell + console::max_line_length <= last_window_cell;
  return entry;
}

inline void check(const Entry& entry, const console::TextScreen& screen) {
  const console::LineEditor& editor = entry.editor;
  if (editor.edit_length > console::max_line_length) fail("line longer than 255 bytes");
  if (editor.edit_cursor > editor.edit_length) fail("cursor past the end of the line");
  if (editor.typeahead_count < 0 || editor.typeahead_count > console::typeahead_limit) {
    fail("typeahead out of range");
  }
  if (!entry.cannot_scroll) return;
  for (int p = 0; p < editor.edit_length; ++p) {
    const int at = (entry.start_cell + p) * 2;
    if (screen.cells[at] != editor.edit_text[p] || screen.cells[at + 1] != base::plain_attribute) {
      fail("cell of text position " + std::to_string(p) + " does not show the line");
    }
  }
  if (cursor_cell(screen) != entry.start_cell + editor.edit_cursor) {
    fail("screen cursor not on the cell of edit_cursor");
  }
}

// Feeds every key the decoder has to the editor, checking after each; an
// answer ended (Enter, break, ...) starts the next entry on a new line.
inline void feed_keys(codec::KeyDecoder& decoder, Entry& entry, console::TextScreen& screen) {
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
}

// The form under the field: dots in yellow on blue, unlike typed text.
inline console::TextScreen painted_screen() {
  console::TextScreen screen;
  console::clear_screen(screen);
  for (int at = 0; at < base::cell_memory_bytes; at += 2) screen.cells[at] = '.', screen.cells[at + 1] = 0x1E;
  return screen;
}

}  // namespace qevnet::fuzz
