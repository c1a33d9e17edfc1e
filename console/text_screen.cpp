#include "console/text_screen.h"

#include <algorithm>
#include <string>

#include "base/run_time_error.h"

namespace qevnet::console {
namespace {

constexpr std::uint8_t last_row = screen_rows;

void blank_row(TextScreen& screen, int row) { write_screen_row(screen, row, "", screen.fill_attribute); }

// Counts a write to columns first..last of one row.
void note_row_written(TextScreen& screen, int row, int first_column, int last_column) {
  ++screen.row_writes[static_cast<std::size_t>(row - 1)];
  if (screen.latest_row != row) {
    screen.latest_row = static_cast<std::uint8_t>(row);
    screen.latest_row_since = screen.writes;
    screen.latest_first_column = static_cast<std::uint8_t>(first_column);
    screen.latest_last_column = static_cast<std::uint8_t>(last_column);
  } else {
    screen.latest_first_column = static_cast<std::uint8_t>(std::min<int>(screen.latest_first_column, first_column));
    screen.latest_last_column = static_cast<std::uint8_t>(std::max<int>(screen.latest_last_column, last_column));
  }
  ++screen.writes;
}

void write_cell(TextScreen& screen, std::uint8_t byte) {
  const int at = cell_offset(screen.cursor_row, screen.cursor_column);
  screen.cells[at] = byte;
  screen.cells[at + 1] = screen.text_attribute;
  note_row_written(screen, screen.cursor_row, screen.cursor_column, screen.cursor_column);
}

void put_printable(TextScreen& screen, std::uint8_t byte) {
  if (screen.cursor_column > screen_columns) new_line(screen);
  write_cell(screen, byte);
  ++screen.cursor_column;
}

void tab(TextScreen& screen) {
  do {
    put_printable(screen, ' ');
  } while ((screen.cursor_column - 1) % 8 != 0);
}

void cursor_right(TextScreen& screen) {
  if (screen.cursor_column < screen_columns) {
    ++screen.cursor_column;
  } else if (screen.cursor_row >= TextScreen::window_top &&
             screen.cursor_row < TextScreen::window_bottom) {
    ++screen.cursor_row;
    screen.cursor_column = 1;
  }
}

void cursor_left(TextScreen& screen) {
  if (screen.cursor_column > 1) {
    --screen.cursor_column;
  } else if (screen.cursor_row > TextScreen::window_top &&
             screen.cursor_row <= TextScreen::window_bottom) {
    --screen.cursor_row;
    screen.cursor_column = screen_columns;
  }
}

bool in_window(std::uint8_t row) {
  return row >= TextScreen::window_top && row <= TextScreen::window_bottom;
}

// Returns false for a printable byte.
bool act_on_control(TextScreen& screen, std::uint8_t byte) {
  if (screen.editing_mode) {
    if (byte != 13) return false;
    new_line(screen);
    return true;
  }
  switch (byte) {
    case 7: ring_bell(screen); return true;
    case 9: tab(screen); return true;
    case 10:
    case 13: new_line(screen); return true;
    case 11:
      screen.cursor_row = TextScreen::window_top;
      screen.cursor_column = 1;
      return true;
    case 12: clear_screen(screen); return true;
    case 28: cursor_right(screen); return true;
    case 29: cursor_left(screen); return true;
    case 30:
      if (screen.cursor_row > TextScreen::window_top && in_window(screen.cursor_row)) --screen.cursor_row;
      return true;
    case 31:
      if (in_window(screen.cursor_row) && screen.cursor_row < TextScreen::window_bottom) ++screen.cursor_row;
      return true;
    default: return false;
  }
}

}  // namespace

void touch_screen(TextScreen& screen) {
  if (screen.screen_touched) return;
  screen.screen_touched = true;
  if (screen.scroll_pending) {
    screen.scroll_pending = false;
    scroll_window(screen);
  }
}

void clear_screen(TextScreen& screen) {
  touch_screen(screen);
  for (int row = TextScreen::window_top; row <= TextScreen::window_bottom; ++row) blank_row(screen, row);
  draw_key_line(screen);
  screen.cursor_row = TextScreen::window_top;
  screen.cursor_column = 1;
}

void set_cursor(TextScreen& screen, int row, int column) {
  touch_screen(screen);
  const bool row_ok = (row >= TextScreen::window_top && row <= TextScreen::window_bottom) ||
                      (row == last_row && !screen.key_line_on);
  const bool column_ok = column >= 1 && column <= screen_columns;
  if (!row_ok || !column_ok) base::raise_error(base::error::illegal_function_call);
  screen.cursor_row = static_cast<std::uint8_t>(row);
  screen.cursor_column = static_cast<std::uint8_t>(column);
}

void print_line(TextScreen& screen, std::string_view text) {
  touch_screen(screen);
  const int free = screen_columns + 1 - screen.cursor_column;
  if (static_cast<int>(text.size()) > free && screen.cursor_column != 1) new_line(screen);
  for (const char c : text) put_char(screen, static_cast<std::uint8_t>(c));
  put_char(screen, 13);
}

void put_char(TextScreen& screen, std::uint8_t byte) {
  touch_screen(screen);
  if (!act_on_control(screen, byte)) put_printable(screen, byte);
}

void ring_bell(TextScreen& screen) { ++screen.bells_rung; }

void new_line(TextScreen& screen) {
  touch_screen(screen);
  screen.cursor_column = 1;
  if (screen.cursor_row == last_row) screen.cursor_row = TextScreen::window_bottom;
  if (screen.cursor_row == TextScreen::window_bottom) {
    scroll_window(screen);
  } else {
    ++screen.cursor_row;
  }
}

void scroll_window(TextScreen& screen) {
  touch_screen(screen);
  const int row_bytes = screen_columns * 2;
  const auto first = screen.cells.begin() + cell_offset(TextScreen::window_top, 1);
  const auto bottom = screen.cells.begin() + cell_offset(TextScreen::window_bottom, 1);
  std::copy(first + row_bytes, bottom + row_bytes, first);
  note_rows_written(screen, TextScreen::window_top, TextScreen::window_bottom - 1);
  blank_row(screen, TextScreen::window_bottom);
}

void draw_key_line(TextScreen& screen) {
  touch_screen(screen);
  if (!screen.key_line_on) {
    blank_row(screen, last_row);
    return;
  }
  const auto row = screen.cursor_row;
  const auto column = screen.cursor_column;
  const bool editing = screen.editing_mode;
  screen.editing_mode = false;
  screen.cursor_row = last_row;
  screen.cursor_column = 1;
  for (int key = 1; key <= 10; ++key) {
    const std::string label = std::to_string(key);
    for (const char c : label) put_printable(screen, static_cast<std::uint8_t>(c));
    for (int pad = static_cast<int>(label.size()); pad < 8; ++pad) put_printable(screen, ' ');
  }
  screen.editing_mode = editing;
  screen.cursor_row = row;
  screen.cursor_column = column;
}

void show_cursor(TextScreen& screen, CursorShape shape) {
  touch_screen(screen);
  screen.cursor_shown = true;
  screen.shown_shape = shape;
}

void hide_cursor(TextScreen& screen) {
  touch_screen(screen);
  screen.cursor_shown = false;
}

void step_back(TextScreen& screen) {
  if (screen.cursor_column > 1) {
    --screen.cursor_column;
  } else if (screen.cursor_row > 1) {
    --screen.cursor_row;
    screen.cursor_column = screen_columns;
  }
}

void console_write(TextScreen& screen, std::string_view text) {
  touch_screen(screen);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      new_line(screen);
      ++i;
    } else {
      put_printable(screen, static_cast<std::uint8_t>(text[i]));
    }
  }
}

void restore_at_end(TextScreen& screen) {
  if (!screen.screen_touched) return;
  if (screen.key_line_on) {
    screen.key_line_on = false;
    draw_key_line(screen);
  }
  show_cursor(screen, screen.start_cursor_shape);
}

void note_rows_written(TextScreen& screen, int first, int last) {
  first = std::max(first, 1);
  last = std::min(last, screen_rows);
  if (first > last) return;
  if (first == last) return note_row_written(screen, first, 1, screen_columns);
  for (int row = first; row <= last; ++row) ++screen.row_writes[static_cast<std::size_t>(row - 1)];
  screen.latest_row = 0;
  ++screen.writes;
}

RowsWritten take_rows_written(const TextScreen& screen, RowsSeen& seen) {
  // Differences, so that the counts may wrap round.
  const std::uint32_t since = screen.writes - seen.writes;
  if (since == 0) return {};
  seen.writes = screen.writes;
  if (screen.latest_row != 0 && since <= screen.writes - screen.latest_row_since) {
    const auto at = static_cast<std::size_t>(screen.latest_row - 1);
    seen.row_writes[at] = screen.row_writes[at];
    return {std::uint32_t{1} << at, screen.latest_first_column, screen.latest_last_column};
  }
  RowsWritten written;
  for (std::size_t at = 0; at < screen_rows; ++at) {
    if (screen.row_writes[at] != seen.row_writes[at]) written.rows |= std::uint32_t{1} << at;
  }
  seen.row_writes = screen.row_writes;
  return written;
}

void write_screen_row(TextScreen& screen, int row, std::string_view text, std::uint8_t attribute) {
  write_row(screen.cells, row, text, attribute);
  note_rows_written(screen, row, row);
}

void write_row(CellMemory& cells, int row, std::string_view text, std::uint8_t attribute) {
  for (int column = 1; column <= screen_columns; ++column) {
    const int at = cell_offset(row, column);
    const auto index = static_cast<std::size_t>(column - 1);
    cells[at] = index < text.size() ? static_cast<std::uint8_t>(text[index]) : ' ';
    cells[at + 1] = attribute;
  }
}

std::uint8_t char_at(const TextScreen& screen, int row, int column) {
  return screen.cells[cell_offset(row, column)];
}

std::uint8_t attribute_at(const TextScreen& screen, int row, int column) {
  return screen.cells[cell_offset(row, column) + 1];
}

}  // namespace qevnet::console
