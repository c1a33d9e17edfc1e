#pragma once
// Turns the 80x25 cell memory and the cursor into the bytes that bring the
// terminal up to date. Pure: no I/O; the caller sends what it returns.
//
// Everything the renderer sends (ESC is 0x1B, CSI is ESC [):
//   CSI ? 7 h        autowrap on: a glyph after the last column goes on at the
//                    start of the next row (and leave)
//   CSI ? 7 l        autowrap off, for the bottom-right cell, which would
//                    otherwise scroll the terminal
//   CSI ? 25 l       hide the cursor: at start, when it goes hidden, and while an
//                    update draws away from the cursor's row
//   CSI ? 25 h       show the cursor
//   CSI 4 SP q       cursor shape: steady underline (the normal cursor)
//   CSI 2 SP q       cursor shape: steady block (stands in for the insert cursor's half block)
//   CSI 0 SP q       cursor shape: the terminal's default (leave)
//   CSI r ; c H      move the cursor to row r, column c (CSI r H: column 1; CSI H: home)
//   CSI n A / B      move the cursor up / down n rows (CSI A: one row)
//   CSI n C / D      move the cursor right / left n columns (CSI C: one column)
//   BS (0x08)        move the cursor left one column, where the terminal allows it
//   CSI 2 J          erase the whole screen in the current background colour
//   CSI ... m        rendition, parameters joined by ';':
//                      0 reset, 5 blink on, 25 blink off,
//                      30-37 / 90-97 foreground, 40-47 background (16 colours),
//                      38;2;r;g;b / 48;2;r;g;b foreground / background (truecolor)
//   BEL (0x07)       the bell, at most one a render
//   glyphs           UTF-8, or raw code page 437 bytes 0x20..0x7E and 0x80..0xFE
//                    (see codec/terminal_glyphs.h); never another control byte
// No alternate screen, no scroll region, no erase-in-line, no CR or LF: the
// cursor's position is always set by the moves above.
//
// The profile decides the rest: to a PC ANSI terminal (pc_ansi_profile: the
// terminals of bulletin board callers) only what those terminals know: the
// moves, CSI 2 J, CSI ? 7 l/h, CSI ? 25 l/h, and renditions 0, 1 (the bright
// foregrounds), 5, 30-37 and 40-47; no cursor shapes (the terminal keeps its
// own cursor).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/screen_geometry.h"
#include "codec/terminal_profile.h"
#include "codec/terminal_sgr.h"

namespace qevnet::codec {

// Row 1..25, column 1..80 (the caller maps a pending wrap, column 81, to 80).
struct CursorView {
  bool visible = false;
  int row = 1;
  int column = 1;
  bool half_block = false;
  bool operator==(const CursorView&) const = default;
};

// Columns first..last of the cell memory, counted from 1.
struct ColumnsWritten {
  int first = 1;
  int last = base::screen_columns;
};

// A position on the terminal, counted from 1.
struct TerminalPosition {
  int row = 1;
  int column = 1;
  bool operator==(const TerminalPosition&) const = default;
};

// One cell as the terminal shows it: the display byte of its glyph and its
// attribute, with only the background kept for a blank.
struct ShownCell {
  std::uint8_t glyph = 0x20;
  std::uint8_t attribute = 0x00;
  bool operator==(const ShownCell&) const = default;
};

// What the terminal is known to show, but its cells.
struct TerminalModes {
  bool content_known = false;  // false: the next render erases and paints everything
  int row_offset = 0;          // model row shown on terminal row 1, less one
  std::optional<TerminalPosition> cursor;  // none: not known (after the last column, an erase)
  std::optional<TerminalPosition> wrap_to;  // after the last column with autowrap on: where
                                            // the next glyph lands
  std::optional<bool> autowrap;            // none: not known
  SgrState sgr;
  std::optional<bool> cursor_visible;
  std::optional<bool> half_block;          // the cursor shape last set
};

using ShownCells = std::array<ShownCell, base::screen_rows * base::screen_columns>;  // by terminal row and column

// What the terminal is known to show.
struct TerminalState : TerminalModes {
  ShownCells cells{};
};

class TerminalRenderer {
 public:
  explicit TerminalRenderer(TerminalProfile profile);

  // The terminal's size; forgets what it shows. A larger terminal shows the
  // picture at its top left, a smaller one what fits.
  void set_size(int rows, int columns);
  // Forget what the terminal shows: the next render repaints everything.
  void invalidate();

  // The bytes that bring the terminal from what it showed after the last
  // render to `cells` and `cursor`, and one BEL when `bells` is above 0.
  // The shortest of: sending the changed cells, or erasing and sending the
  // cells that are not blank. A terminal whose content is unknown is always
  // erased: in black, or, when no part of the terminal lies outside the
  // picture, in the background of most of its blank cells.
  // `rows_written`: bit r-1 for each model row r whose cells may differ from
  // those of the last render; the caller, who wrote them, knows. The other
  // rows are taken as they were. `columns_written`: in those rows, only the
  // cells of these columns may differ (a typed key writes one).
  static constexpr std::uint32_t every_row = (std::uint32_t{1} << base::screen_rows) - 1;
  std::string render(std::span<const std::uint8_t, base::cell_memory_bytes> cells,
                     const CursorView& cursor, int bells, std::uint32_t rows_written = every_row,
                     ColumnsWritten columns_written = {});
  // The same bytes appended to `out`, which need not be empty (a display
  // sends them after its own, without a string of their own).
  void render_into(std::string& out, std::span<const std::uint8_t, base::cell_memory_bytes> cells,
                   const CursorView& cursor, int bells, std::uint32_t rows_written = every_row,
                   ColumnsWritten columns_written = {});

  // The model row that the terminal's bottom row shows with `cursor` where
  // it is (the rows up to the cursor's are kept in view).
  int bottom_model_row(const CursorView& cursor) const;

  // The next render compares every cell with what the terminal shows, not
  // only those that changed since the last render (as after bytes sent
  // outside a render); what it sends is the same.
  void forget_last_cells();

  // Every way of bringing the terminal up to date is then built whole
  // before the shortest is taken; otherwise building a way stops once it is
  // no shorter than one already made. What is sent is the same.
  void build_every_way_whole() { whole_ways_ = true; }

  // Sent once at the start: cursor hidden. The screen is not switched: what
  // the program leaves on it stays there.
  std::string enter_sequence();
  // Sent at every end: rendition reset, autowrap on, the cursor at the last
  // rendered cursor position, in the terminal's default shape, shown.
  std::string leave_sequence();

 private:
  // A typed key's render without a frame: one cell of one row changed, and
  // the few bytes that make_update would send for it. False, with nothing
  // touched, for anything else.
  bool render_typed_key(std::span<const std::uint8_t, base::cell_memory_bytes> cells, const CursorView& cursor,
                        std::uint32_t rows_written, ColumnsWritten columns_written, std::string& bytes);

  TerminalProfile profile_;
  int rows_ = base::screen_rows;  // the terminal's size
  int columns_ = base::screen_columns;
  TerminalState shown_;
  std::optional<TerminalPosition> last_cursor_;  // where leave_sequence puts the cursor
  // The cells of the last render, and the picture made of them (the cells
  // as the terminal shows them, by terminal row), so that a render looks
  // only at the cells that changed since; not known: every cell is looked at.
  bool last_cells_known_ = false;
  base::CellMemory last_cells_{};
  ShownCells picture_{};
  CursorView last_view_;
  bool whole_ways_ = false;
};

}  // namespace qevnet::codec
