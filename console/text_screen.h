#pragma once
// The 80x25 text screen: cell memory, cursor, printing, clearing, scrolling
// and the key line. It is a pure model; the terminal shows it when the run
// frame flushes.
#include <array>
#include <cstdint>
#include <string_view>

#include "base/screen_geometry.h"

namespace qevnet::console {

using base::CellMemory;
using base::cell_offset;
using base::plain_attribute;
using base::screen_columns;
using base::screen_rows;

// Scan lines of the 8-line character cell that the cursor covers.
struct CursorShape {
  std::uint8_t start_line;
  std::uint8_t end_line;
  bool operator==(const CursorShape&) const = default;
};
inline constexpr CursorShape normal_cursor_shape{7, 7};  // thin underline
inline constexpr CursorShape insert_cursor_shape{4, 7};  // lower half block

struct TextScreen {
  CellMemory cells{};                   // row-major, character byte then attribute
  // How often each row's cells have been written, by row from the top: the
  // display looks again only at the rows whose count moved since it last
  // showed them. Every write to `cells` counts, through the functions below
  // or note_rows_written.
  std::array<std::uint32_t, screen_rows> row_writes{};
  // Every counted write also counts here; when the latest writes all went
  // to one row, that row and the count before the first of them: a viewer
  // that saw the screen since then need look at that row alone (a typed
  // key writes only its own row).
  std::uint32_t writes = 0;
  std::uint8_t latest_row = 0;  // 0: the latest write went to several rows
  std::uint32_t latest_row_since = 0;
  std::uint8_t latest_first_column = 1;  // the columns of that row they wrote
  std::uint8_t latest_last_column = screen_columns;
  static constexpr std::uint8_t window_top = 1;
  static constexpr std::uint8_t window_bottom = 24;
  std::uint8_t cursor_row = 1;          // 1..25
  std::uint8_t cursor_column = 1;       // 1..81; 81 = wrap pending
  std::uint8_t text_attribute = plain_attribute;
  std::uint8_t fill_attribute = plain_attribute;
  bool cursor_visible = false;          // nothing in this program sets it
  CursorShape start_cursor_shape = normal_cursor_shape;
  bool scroll_pending = false;          // cursor was on row 25 at start-up
  bool screen_touched = false;          // some operation has run
  bool key_line_on = false;             // row 25 shows the function key labels
  bool editing_mode = false;            // line entry: bytes below 32 are glyphs

  // The cursor as show_cursor and hide_cursor leave it, and how often the
  // bell has rung; the display reads these.
  bool cursor_shown = false;
  CursorShape shown_shape = normal_cursor_shape;
  unsigned bells_rung = 0;
};

void clear_screen(TextScreen& screen);
void set_cursor(TextScreen& screen, int row, int column);  // raises 5 when out of range
void print_line(TextScreen& screen, std::string_view text);
void put_char(TextScreen& screen, std::uint8_t byte);
void ring_bell(TextScreen& screen);
void new_line(TextScreen& screen);
void scroll_window(TextScreen& screen);
void draw_key_line(TextScreen& screen);
void show_cursor(TextScreen& screen, CursorShape shape);
void hide_cursor(TextScreen& screen);
// Moves the cursor one cell back without looking at the text window.
void step_back(TextScreen& screen);
// Text written to standard output while it is the console (the run frame's
// messages): shown from the cursor on, each CR LF pair acting as one line end.
void console_write(TextScreen& screen, std::string_view text);
// The end of the run: a key line still shown is switched off and the cursor
// comes back in its start-up shape.
void restore_at_end(TextScreen& screen);
// Runs the first-operation step once; every operation above calls it.
void touch_screen(TextScreen& screen);

// Counts a write to rows first..last of `screen.cells` made other than
// through the functions here (a form image loaded into the cells).
void note_rows_written(TextScreen& screen, int first = 1, int last = screen_rows);
// write_row on the screen's own cells, counted.
void write_screen_row(TextScreen& screen, int row, std::string_view text, std::uint8_t attribute);

// What a viewer of one screen (the display) took of its counts last time.
struct RowsSeen {
  std::uint32_t writes = 0;
  std::array<std::uint32_t, screen_rows> row_writes{};
};
// The rows whose count moved since a viewer last looked (bit r-1 for row
// r), and the columns first..last outside which none of their cells was
// written since.
struct RowsWritten {
  std::uint32_t rows = 0;
  int first_column = 1;
  int last_column = screen_columns;
};
// The rows written since `seen`, and `seen` brought up to date.
RowsWritten take_rows_written(const TextScreen& screen, RowsSeen& seen);

// Fills a whole row of `cells` with `text`, cut at column 80 and padded with
// blanks, every cell in `attribute`: what stands over a row (a notice)
// rather than being printed; the cursor has no part in it.
void write_row(CellMemory& cells, int row, std::string_view text, std::uint8_t attribute);

std::uint8_t char_at(const TextScreen& screen, int row, int column);
std::uint8_t attribute_at(const TextScreen& screen, int row, int column);

}  // namespace qevnet::console
