#include "codec/terminal_renderer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "codec/terminal_glyphs.h"

namespace qevnet::codec {
namespace {

// Longest run of unchanged cells that may be sent again instead of a move.
constexpr int longest_resent_run = 12;

constexpr const char* hide_cursor = "\x1b[?25l";
constexpr const char* show_cursor = "\x1b[?25h";
constexpr const char* autowrap_off = "\x1b[?7l";
constexpr const char* autowrap_on = "\x1b[?7h";
// Moving left by BS costs a byte a column; CSI n D three and the digits.
constexpr int longest_backspace_move = 3;

// The columns begin..end-1 of a row whose cells may differ from what the
// terminal shows; none when end is 0.
struct ColumnSpan {
  std::uint8_t begin = 0;  // small: a render starts with all 25 cleared
  std::uint8_t end = 0;
  void take(int column) {  // columns come in order
    if (end == 0) begin = static_cast<std::uint8_t>(column);
    end = static_cast<std::uint8_t>(column + 1);
  }
};

// The picture that one render leaves on the terminal.
struct Frame {
  int rows = 0;  // the part of the picture that fits: terminal rows 1..rows,
  int columns = 0;  // columns 1..columns
  int row_offset = 0;
  const ShownCells& cells;  // within rows and columns; the rest is never looked at
  std::optional<TerminalPosition> cursor;  // none: hidden
  bool half_block = false;
  TerminalPosition cursor_position;  // also when hidden
  // By terminal row: the cells whose model cells may differ from what the
  // last render sent; the others are known to show on the terminal already.
  std::array<ColumnSpan, base::screen_rows> changed{};
  int first_changed_row = 0;  // the rows with such cells; none when last is 0
  int last_changed_row = 0;
  void take(int row, int column) {
    changed[static_cast<std::size_t>(row - 1)].take(column);
    if (first_changed_row == 0) first_changed_row = row;
    last_changed_row = row;  // rows come in order
  }
};

int index_of(TerminalPosition at) { return (at.row - 1) * base::screen_columns + (at.column - 1); }

ShownCell shown_cell(std::uint8_t byte, std::uint8_t attribute, Charset charset) {
  if (sent_as_blank(byte, charset)) return {0x20, static_cast<std::uint8_t>(attribute & base::background_bits)};
  return {display_byte(byte, charset), attribute};
}

bool is_blank(ShownCell cell) { return cell.glyph == 0x20; }

// A terminal with fewer rows than the picture shows the rows up to the
// cursor's: the model row on terminal row 1, less one.
int row_offset(int shown_rows, int cursor_row) {
  return std::max(0, std::clamp(cursor_row, 1, base::screen_rows) - shown_rows);
}

int digits(int n) {
  int count = 1;
  for (; n >= 10; n /= 10) ++count;
  return count;
}

void append_number(std::string& out, int n) {
  char text[12];
  int length = 0;
  do {
    text[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0) out += text[--length];
}

// A count of 1 goes without its parameter.
std::size_t count_size(int n) { return n == 1 ? 0 : static_cast<std::size_t>(digits(n)); }

void append_count_move(std::string& out, int n, char final_byte) {
  out += "\x1b[";
  if (n != 1) append_number(out, n);
  out += final_byte;
}

std::size_t absolute_move_size(TerminalPosition to) {
  if (to.column == 1) return 3 + count_size(to.row);
  return 4 + static_cast<std::size_t>(digits(to.row) + digits(to.column));
}

void append_absolute_move(std::string& out, TerminalPosition to) {
  if (to.column == 1) return append_count_move(out, to.row, 'H');
  out += "\x1b[";
  append_number(out, to.row);
  out += ';';
  append_number(out, to.column);
  out += 'H';
}

bool left_by_backspace(int left, bool backspace_moves) {
  return backspace_moves && left <= longest_backspace_move;
}

std::size_t relative_move_size(TerminalPosition from, TerminalPosition to, bool backspace_moves) {
  std::size_t size = 0;
  if (to.row != from.row) size += 3 + count_size(std::abs(to.row - from.row));
  if (to.column > from.column) size += 3 + count_size(to.column - from.column);
  const int left = from.column - to.column;
  if (left > 0) size += left_by_backspace(left, backspace_moves) ? left : 3 + count_size(left);
  return size;
}

void append_relative_move(std::string& out, TerminalPosition from, TerminalPosition to, bool backspace_moves) {
  if (to.row < from.row) append_count_move(out, from.row - to.row, 'A');
  if (to.row > from.row) append_count_move(out, to.row - from.row, 'B');
  if (to.column > from.column) append_count_move(out, to.column - from.column, 'C');
  const int left = from.column - to.column;
  if (left > 0 && left_by_backspace(left, backspace_moves)) {
    out.append(static_cast<std::size_t>(left), '\b');
  } else if (left > 0) {
    append_count_move(out, left, 'D');
  }
}

// The shortest move: its size, and the move appended; nothing when the
// cursor is already there.
std::size_t cursor_move_size(std::optional<TerminalPosition> from, TerminalPosition to, bool backspace_moves) {
  if (from == to) return 0;
  const std::size_t absolute = absolute_move_size(to);
  if (!from) return absolute;
  return std::min(relative_move_size(*from, to, backspace_moves), absolute);
}

void append_cursor_move(std::string& out, std::optional<TerminalPosition> from, TerminalPosition to,
                        bool backspace_moves) {
  if (from == to) return;
  // No absolute move is shorter than CSI H.
  constexpr std::size_t shortest_absolute = 3;
  if (from) {
    const std::size_t relative = relative_move_size(*from, to, backspace_moves);
    if (relative < shortest_absolute || relative < absolute_move_size(to)) {
      return append_relative_move(out, *from, to, backspace_moves);
    }
  }
  append_absolute_move(out, to);
}

// One way of bringing the terminal up to date: the bytes so far and what the
// terminal shows after them.
struct Update {
  TerminalState& state;  // brought along as the bytes are written
  std::string bytes;
  int cells_changed = 0;  // not counting unchanged cells sent again
  bool erased = false;
  // The cursor left the row it was seen on: it would be seen jumping about
  // unless it is hidden while the update draws.
  bool cursor_jumps = false;
};

class UpdateWriter {
 public:
  UpdateWriter(Update& update, const TerminalProfile& profile, int terminal_rows, int terminal_columns)
      : update_(update), profile_(profile), terminal_rows_(terminal_rows), terminal_columns_(terminal_columns),
        seen_row_(update.state.cursor ? update.state.cursor->row : 0) {}

  // Erases in `background`: the whole terminal then shows blank cells of it.
  void erase(std::uint8_t background) {
    const auto attribute = static_cast<std::uint8_t>(background << 4);
    append_sgr(update_.bytes, update_.state.sgr, attribute, true, profile_);
    update_.bytes += "\x1b[2J";
    update_.state.cells.fill(ShownCell{0x20, attribute});
    forget_cursor();  // some terminals home the cursor, others leave it
    update_.state.content_known = true;
    update_.erased = true;
  }

  // Writes every cell of `frame` that the terminal does not show yet; stops
  // early, returning false, once the bytes have reached `longest`.
  bool write_changes(const Frame& frame, std::size_t longest) {
    const int first_row = update_.erased ? 1 : frame.first_changed_row;
    const int last_row = update_.erased ? frame.rows : frame.last_changed_row;
    for (int r = first_row; r >= 1 && r <= last_row; ++r) {
      ColumnSpan columns{1, static_cast<std::uint8_t>(frame.columns + 1)};
      if (!update_.erased) columns = frame.changed[static_cast<std::size_t>(r - 1)];
      for (int c = columns.begin; c < columns.end; ++c) {
        const TerminalPosition at{r, c};
        const ShownCell cell = frame.cells[index_of(at)];
        if (update_.state.cells[index_of(at)] == cell) continue;
        if (update_.state.cursor == at && c < terminal_columns_ &&
            rendition_fits(update_.state.sgr, cell.attribute, is_blank(cell))) {
          // Most cells of a paint: where the cursor stands, short of the last
          // column, in the rendition in effect. Only the glyph, as write_cell
          // sends it then.
          append_glyph(update_.bytes, cell.glyph, profile_.charset);
          update_.state.cells[index_of(at)] = cell;
          set_cursor({r, c + 1});
        } else {
          reach(frame, at);
          write_cell(frame, at, cell);
        }
        ++update_.cells_changed;
        if (update_.bytes.size() >= longest) return false;
      }
    }
    return true;
  }

  void place_cursor(const Frame& frame) {
    if (!frame.cursor) return;
    if (update_.state.cursor != frame.cursor) {
      // From a pending wrap only an absolute move is sure to land.
      append_cursor_move(update_.bytes, update_.state.cursor, *frame.cursor, profile_.backspace_moves);
      set_cursor(*frame.cursor);
    }
    if (update_.state.half_block != frame.half_block && profile_.cursor_shapes) {
      update_.bytes += frame.half_block ? "\x1b[2 q" : "\x1b[4 q";
      update_.state.half_block = frame.half_block;
    }
    if (update_.state.cursor_visible != true) {
      update_.bytes += show_cursor;
      update_.state.cursor_visible = true;
    }
  }

 private:
  bool bottom_right(TerminalPosition at) const {
    return at.row >= terminal_rows_ && at.column >= terminal_columns_;
  }

  void set_cursor(TerminalPosition at) {
    update_.state.cursor = at;
    update_.state.wrap_to.reset();
    if (seen_row_ != at.row) update_.cursor_jumps = true;
  }

  void forget_cursor() {
    update_.state.cursor.reset();
    update_.state.wrap_to.reset();
    update_.cursor_jumps = true;
  }

  // Brings the cursor to `at`: by a move, or by sending the unchanged cells
  // in between again when that is cheaper.
  void reach(const Frame& frame, TerminalPosition at) {
    const auto from = update_.state.cursor;
    if (from == at) return;
    // A glyph after one in the last column lands at the start of the next
    // row by itself; the bottom-right cell is written with autowrap off,
    // from a known place.
    if (!from && update_.state.wrap_to == at && !bottom_right(at)) return;
    if (from && from->row == at.row && from->column < at.column &&
        at.column - from->column <= longest_resent_run &&
        resend_cost(frame, *from, at) <
            cursor_move_size(from, at, profile_.backspace_moves) + sgr_cost(update_.state.sgr, frame, at)) {
      for (TerminalPosition p = *from; p.column < at.column; ++p.column) {
        write_cell(frame, p, frame.cells[index_of(p)]);
      }
      return;
    }
    append_cursor_move(update_.bytes, from, at, profile_.backspace_moves);
    set_cursor(at);
  }

  std::size_t sgr_cost(SgrState sgr, const Frame& frame, TerminalPosition at) const {
    std::string scratch;
    const ShownCell cell = frame.cells[index_of(at)];
    append_sgr(scratch, sgr, cell.attribute, is_blank(cell), profile_);
    return scratch.size();
  }

  // Bytes for sending the cells from `from` up to `at` again, and the
  // rendition `at` then needs.
  std::size_t resend_cost(const Frame& frame, TerminalPosition from, TerminalPosition at) const {
    SgrState sgr = update_.state.sgr;
    std::string renditions;
    std::size_t glyphs = 0;
    for (TerminalPosition p = from; p.column < at.column; ++p.column) {
      const ShownCell cell = frame.cells[index_of(p)];
      append_sgr(renditions, sgr, cell.attribute, is_blank(cell), profile_);
      glyphs += glyph_size(cell.glyph, profile_.charset);
    }
    return renditions.size() + glyphs + sgr_cost(sgr, frame, at);
  }

  // The attribute of the next glyph this update writes after `at`, when
  // only blanks of the same background lie between: a blank that needs a
  // new background can set that glyph's colours in the same sequence.
  std::optional<std::uint8_t> next_glyph_attribute(const Frame& frame, TerminalPosition at) const {
    constexpr int looked_ahead = 2 * base::screen_columns;
    const std::uint8_t background = base::background_of(frame.cells[index_of(at)].attribute);
    int index = (at.row - 1) * base::screen_columns + at.column;
    for (int seen = 0; seen < looked_ahead && index < frame.rows * base::screen_columns; ++index) {
      const TerminalPosition p{index / base::screen_columns + 1, index % base::screen_columns + 1};
      if (p.column > frame.columns) continue;
      ++seen;
      const ShownCell cell = frame.cells[index_of(p)];
      if (update_.state.cells[index_of(p)] == cell) continue;
      if (base::background_of(cell.attribute) != background) return std::nullopt;
      if (!is_blank(cell)) return cell.attribute;
    }
    return std::nullopt;
  }

  void write_cell(const Frame& frame, TerminalPosition at, ShownCell cell) {
    const bool last_column = at.column >= terminal_columns_;
    // Autowrap is wanted on for a free step to the next row, and must be
    // off for the bottom-right cell, which would scroll the terminal.
    if (last_column && bottom_right(at) && update_.state.autowrap != false) {
      update_.bytes += autowrap_off;
      update_.state.autowrap = false;
    } else if (last_column && !bottom_right(at) && update_.state.autowrap != true) {
      update_.bytes += autowrap_on;
      update_.state.autowrap = true;
    }
    std::uint8_t attribute = cell.attribute;
    bool blank = is_blank(cell);
    const auto& sgr = update_.state.sgr;
    if (blank && (!sgr.known || sgr.background != base::background_of(attribute))) {
      if (const auto next = next_glyph_attribute(frame, at)) attribute = *next, blank = false;
    }
    append_sgr(update_.bytes, update_.state.sgr, attribute, blank, profile_);
    append_glyph(update_.bytes, cell.glyph, profile_.charset);
    update_.state.cells[index_of(at)] = cell;
    if (!last_column) {
      set_cursor({at.row, at.column + 1});
      return;
    }
    // A write into the last column leaves the cursor in a place that
    // terminals do not agree on; with autowrap on the next glyph goes to
    // the start of the next row on all of them.
    forget_cursor();
    if (!bottom_right(at)) update_.state.wrap_to = TerminalPosition{at.row + 1, 1};
  }

  Update& update_;
  const TerminalProfile& profile_;
  int terminal_rows_;
  int terminal_columns_;
  int seen_row_;  // the row the cursor was on before the update; 0: not known
};

// No repaint after an erase can be shorter than this: the erase and one
// byte for every cell that is not blank.
std::size_t least_repaint_size(const Frame& frame) {
  std::size_t size = 4;
  for (int r = 1; r <= frame.rows; ++r) {
    for (int c = 1; c <= frame.columns; ++c) {
      if (!is_blank(frame.cells[index_of({r, c})])) ++size;
    }
  }
  return size;
}

// The background of most blank cells: erasing in it leaves the fewest to draw.
std::uint8_t most_common_blank_background(const Frame& frame) {
  std::array<int, 8> count{};
  for (int r = 1; r <= frame.rows; ++r) {
    for (int c = 1; c <= frame.columns; ++c) {
      const ShownCell cell = frame.cells[index_of({r, c})];
      if (is_blank(cell)) ++count[base::background_of(cell.attribute)];
    }
  }
  return static_cast<std::uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
}

// The whole output of one render done one way, erasing first in a given
// background or not, written into `state`: what the terminal showed before,
// and after it what the terminal shows then. A way that reaches `longest`
// bytes is given up part-written (the bytes after it only add to it): none
// when it is not shorter than a way already made.
std::optional<Update> make_update(TerminalState& state, const Frame& frame, const TerminalProfile& profile,
                                  int terminal_rows, int terminal_columns, std::optional<std::uint8_t> erase_background,
                                  std::size_t longest = std::string::npos) {
  const std::optional<bool> was_visible = state.cursor_visible;
  Update update{state, {}, 0, false, false};
  UpdateWriter writer(update, profile, terminal_rows, terminal_columns);
  if (erase_background) writer.erase(*erase_background);
  update.state.row_offset = frame.row_offset;
  if (!writer.write_changes(frame, longest)) return std::nullopt;
  // Typing, erasing and moving along the cursor's own row show the cursor
  // moving as it would anyway; anything else is drawn with it hidden.
  const bool jumps = update.erased || (update.cells_changed > 0 && update.cursor_jumps);
  const bool hide_first = was_visible != false && (!frame.cursor || jumps);
  if (hide_first) {
    update.bytes.insert(0, hide_cursor);
    update.state.cursor_visible = false;
  }
  writer.place_cursor(frame);
  if (update.bytes.size() >= longest) return std::nullopt;
  return update;
}

// What make_update sends for a typed key, without its general machinery:
// one cell changed, on the row of the cursor, which is at or after it and
// stays on that row, shown in the shape it has. False where the case is
// any other (a move from elsewhere, the last column, a blank that needs a
// new background, the cursor to be shown or reshaped): make_update then.
bool write_typed_cell(TerminalState& state, const Frame& frame, const TerminalProfile& profile,
                      int terminal_columns, std::string& bytes) {
  const int row = frame.first_changed_row;
  if (row == 0 || row != frame.last_changed_row) return false;
  const ColumnSpan span = frame.changed[static_cast<std::size_t>(row - 1)];
  if (span.end != span.begin + 1) return false;
  const TerminalPosition at{row, span.begin};
  const ShownCell cell = frame.cells[index_of(at)];
  if (state.cells[index_of(at)] == cell) return false;
  if (!state.cursor || state.cursor->row != row || state.cursor->column < at.column) return false;
  if (at.column >= terminal_columns || !frame.cursor || frame.cursor->row != row) return false;
  if (state.cursor_visible != true || (profile.cursor_shapes && state.half_block != frame.half_block)) return false;
  const bool blank = is_blank(cell);
  if (blank && (!state.sgr.known || state.sgr.background != base::background_of(cell.attribute))) return false;
  // The moves a typed key makes along its row (none, or one or two
  // columns back by BS) are taken without weighing the others: no move is
  // shorter than those.
  const auto move_on_row = [&](int from_column, int to_column) {
    const int left = from_column - to_column;
    if (left == 0) return;
    if (profile.backspace_moves && (left == 1 || left == 2)) {
      bytes.append(static_cast<std::size_t>(left), '\b');
      return;
    }
    append_cursor_move(bytes, TerminalPosition{row, from_column}, TerminalPosition{row, to_column},
                       profile.backspace_moves);
  };
  move_on_row(state.cursor->column, at.column);
  append_sgr(bytes, state.sgr, cell.attribute, blank, profile);
  append_glyph(bytes, cell.glyph, profile.charset);
  state.cells[index_of(at)] = cell;
  move_on_row(at.column + 1, frame.cursor->column);
  state.cursor = frame.cursor;
  state.wrap_to.reset();
  state.row_offset = frame.row_offset;
  return true;
}

// Takes the cells of one model row into `picture` as terminal row `r`:
// every cell, or those that differ from `before`, marking them in `frame`;
// `before` is brought up to the row as it is now. True when any cell of
// the model row changed, shown or not.
bool take_row(const std::uint8_t* now, std::uint8_t* before, bool all, ColumnsWritten columns, int r, Charset charset,
              ShownCells& picture, Frame& frame) {
  constexpr std::size_t row_bytes = base::screen_columns * 2;
  if (all) {
    if (r >= 1 && r <= frame.rows) {
      for (int c = 1; c <= frame.columns; ++c) {
        picture[index_of({r, c})] = shown_cell(now[(c - 1) * 2], now[(c - 1) * 2 + 1], charset);
        frame.take(r, c);
      }
    }
    std::memcpy(before, now, row_bytes);
    return true;
  }
  const bool shown = r >= 1 && r <= frame.rows;
  const auto take = [&](int c) {
    const std::size_t at = static_cast<std::size_t>(c - 1) * 2;
    before[at] = now[at];
    before[at + 1] = now[at + 1];
    if (!shown || c > frame.columns) return;
    picture[index_of({r, c})] = shown_cell(now[at], now[at + 1], charset);
    frame.take(r, c);
  };
  // Sixteen cells (four words) at a time: a typed key changes one.
  constexpr int cells_a_step = 16;
  constexpr int words_a_step = cells_a_step / 4;
  static_assert(base::screen_columns % cells_a_step == 0);
  bool any = false;
  const int first_step = (std::clamp(columns.first, 1, base::screen_columns) - 1) / cells_a_step * cells_a_step + 1;
  const int last_column = std::clamp(columns.last, 1, base::screen_columns);
  for (int first = first_step; first <= last_column; first += cells_a_step) {
    const std::size_t start = static_cast<std::size_t>(first - 1) * 2;
    std::uint64_t now_words[words_a_step], before_words[words_a_step];
    std::memcpy(now_words, now + start, sizeof now_words);
    std::memcpy(before_words, before + start, sizeof before_words);
    std::uint64_t differ[words_a_step];
    for (int word = 0; word < words_a_step; ++word) differ[word] = now_words[word] ^ before_words[word];
    if ((differ[0] | differ[1] | differ[2] | differ[3]) == 0) continue;
    any = true;
    if constexpr (std::endian::native == std::endian::little) {
      // Straight to the cells that differ: the lowest bytes of a word come first.
      for (int word = 0; word < words_a_step; ++word) {
        for (std::uint64_t left = differ[word]; left != 0;) {
          const int cell = std::countr_zero(left) / 16;
          take(first + word * 4 + cell);
          left &= ~(std::uint64_t{0xFFFF} << (cell * 16));
        }
      }
    } else {
      for (int c = first; c < first + cells_a_step; ++c) {
        const std::size_t at = static_cast<std::size_t>(c - 1) * 2;
        if (now[at] != before[at] || now[at + 1] != before[at + 1]) take(c);
      }
    }
  }
  return any;
}

// Brings `picture` (the shown form of `last`, by terminal row from the
// frame's row offset) and `last` up to `cells`, and marks in `frame` the
// cells that changed; with `all` every cell of the frame is taken anew,
// else only the rows in `rows_written` are looked at. True when any model
// cell changed, shown or not.
bool take_changes(std::span<const std::uint8_t, base::cell_memory_bytes> cells, bool all, std::uint32_t rows_written,
                  ColumnsWritten columns, Charset charset, base::CellMemory& last, ShownCells& picture, Frame& frame) {
  constexpr std::size_t row_bytes = base::screen_columns * 2;
  constexpr int rows_a_block = 5;  // unchanged blocks of rows are passed over in one comparison
  static_assert(base::screen_rows % rows_a_block == 0);
  constexpr std::size_t block_bytes = rows_a_block * row_bytes;
  constexpr std::uint32_t block_rows = (std::uint32_t{1} << rows_a_block) - 1;
  if (all) rows_written = TerminalRenderer::every_row;
  bool any = false;
  for (std::uint32_t left = rows_written; left != 0;) {
    const int model_row = std::countr_zero(left);
    const std::size_t start = static_cast<std::size_t>(model_row) * row_bytes;
    if (!all && model_row % rows_a_block == 0 && ((left >> model_row) & block_rows) == block_rows &&
        std::memcmp(cells.data() + start, last.data() + start, block_bytes) == 0) {
      left &= ~(block_rows << model_row);
      continue;
    }
    left &= left - 1;
    const int r = model_row + 1 - frame.row_offset;  // its terminal row
    any |= take_row(cells.data() + start, last.data() + start, all, columns, r, charset, picture, frame);
  }
  return any;
}

// Whether the cells left out of `rows_written` and `columns` are indeed as
// they were: a caller that wrote a cell without saying so would leave the
// terminal behind.
[[maybe_unused]] bool cells_left_out_unchanged(std::span<const std::uint8_t, base::cell_memory_bytes> cells,
                                               std::uint32_t rows_written, ColumnsWritten columns,
                                               const base::CellMemory& last) {
  for (int model_row = 0; model_row < base::screen_rows; ++model_row) {
    const bool row_written = (rows_written & (std::uint32_t{1} << model_row)) != 0;
    for (int c = 1; c <= base::screen_columns; ++c) {
      if (row_written && c >= columns.first && c <= columns.last) continue;
      const std::size_t at = static_cast<std::size_t>(model_row * base::screen_columns + c - 1) * 2;
      if (cells[at] != last[at] || cells[at + 1] != last[at + 1]) return false;
    }
  }
  return true;
}

// The ways that erase first, in black and in the main background, where
// the one way taken (`bytes` and `state`) may be longer: the shortest of
// them replaces it. `before`: what the terminal showed, but its cells.
void take_shorter_erase(TerminalState& state, std::string& bytes, const TerminalModes& before, bool rows_kept,
                        const Frame& frame, const TerminalProfile& profile, int terminal_rows, int terminal_columns,
                        bool whole_ways) {
  std::optional<TerminalState> scratch;  // made only for a way that is tried
  auto consider = [&](std::uint8_t erase_background) {
    if (!scratch) scratch.emplace();
    static_cast<TerminalModes&>(*scratch) = before;  // an erase sets every cell
    // Only a way shorter than the one taken replaces it: building one stops
    // as soon as it is not.
    auto candidate = make_update(*scratch, frame, profile, terminal_rows, terminal_columns, erase_background,
                                 whole_ways ? std::string::npos : bytes.size());
    if (candidate && candidate->bytes.size() < bytes.size()) bytes = std::move(candidate->bytes), state = *scratch;
  };
  // Black, so that a larger terminal shows black around the picture; a
  // terminal no larger than the picture may be erased in its main colour.
  if (rows_kept) consider(0);
  const std::uint8_t main_background = most_common_blank_background(frame);
  if (terminal_rows <= base::screen_rows && terminal_columns <= base::screen_columns && main_background != 0) {
    consider(main_background);
  }
}

}  // namespace

TerminalRenderer::TerminalRenderer(TerminalProfile profile) : profile_(profile) {}

void TerminalRenderer::set_size(int rows, int columns) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  invalidate();
}

void TerminalRenderer::invalidate() {
  forget_last_cells();
  shown_.content_known = false;
  shown_.cursor.reset();
  shown_.wrap_to.reset();
  shown_.autowrap.reset();
  shown_.sgr = SgrState{};
  shown_.cursor_visible.reset();
  shown_.half_block.reset();
}

bool TerminalRenderer::render_typed_key(std::span<const std::uint8_t, base::cell_memory_bytes> cells,
                                        const CursorView& cursor, std::uint32_t rows_written,
                                        ColumnsWritten columns_written, std::string& bytes) {
  // What the general way needs to find one changed cell and take it.
  if (!last_cells_known_ || !shown_.content_known || !cursor.visible) return false;
  assert(cells_left_out_unchanged(cells, rows_written, columns_written, last_cells_));
  if (rows_written == 0 || (rows_written & (rows_written - 1)) != 0) return false;
  const int frame_rows = std::min(rows_, base::screen_rows);
  const int frame_columns = std::min(columns_, base::screen_columns);
  const int offset = row_offset(frame_rows, cursor.row);
  if (offset != shown_.row_offset) return false;
  const int first = std::max(columns_written.first, 1);
  const int last = std::min(columns_written.last, base::screen_columns);
  constexpr int looked_at_most = 16;
  if (last - first >= looked_at_most) return false;
  const int model_row = std::countr_zero(rows_written) + 1;
  std::size_t at = 0;
  int column = 0;
  for (int c = first; c <= last; ++c) {
    const std::size_t here = static_cast<std::size_t>((model_row - 1) * base::screen_columns + c - 1) * 2;
    if (cells[here] == last_cells_[here] && cells[here + 1] == last_cells_[here + 1]) continue;
    if (column != 0) return false;  // a second one
    at = here, column = c;
  }
  const int row = model_row - offset;  // on the terminal
  if (column == 0 || row < 1 || row > frame_rows || column > frame_columns) return false;
  const TerminalPosition to{std::clamp(cursor.row, 1, base::screen_rows) - offset,
                            std::min(std::clamp(cursor.column, 1, base::screen_columns), frame_columns)};
  // write_typed_cell's case, with no rendition to change and moves of at
  // most two BS: a few bytes, which no erase can undercut.
  const ShownCell cell = shown_cell(cells[at], cells[at + 1], profile_.charset);
  const TerminalPosition where{row, column};
  if (shown_.cells[index_of(where)] == cell) return false;
  if (!shown_.cursor || shown_.cursor->row != row || to.row != row || column >= columns_) return false;
  if (shown_.cursor_visible != true || (profile_.cursor_shapes && shown_.half_block != cursor.half_block)) return false;
  if (!rendition_fits(shown_.sgr, cell.attribute, is_blank(cell))) return false;
  const int back_first = shown_.cursor->column - column;
  const int back_after = column + 1 - to.column;
  const auto by_backspace = [&](int back) { return back == 0 || (profile_.backspace_moves && back >= 1 && back <= 2); };
  if (!by_backspace(back_first) || !by_backspace(back_after)) return false;
  // Made here and appended at once: BS, the glyph, BS. At most two BS each
  // side, written one by one: a loop would become a fill, slow to start.
  std::array<char, 2 + max_glyph_size + 2> typed;
  std::size_t size = 0;
  if (back_first >= 1) typed[size++] = '\b';
  if (back_first >= 2) typed[size++] = '\b';
  size += put_glyph(typed.data() + size, cell.glyph, profile_.charset);
  if (back_after >= 1) typed[size++] = '\b';
  if (back_after >= 2) typed[size++] = '\b';
  constexpr std::size_t erase_size = 4;
  if (size > erase_size) return false;

  bytes.append(typed.data(), size);
  last_cells_[at] = cells[at];
  last_cells_[at + 1] = cells[at + 1];
  picture_[index_of(where)] = cell;
  shown_.cells[index_of(where)] = cell;
  shown_.cursor = to;
  shown_.wrap_to.reset();
  last_cursor_ = to;
  last_view_ = cursor;
  return true;
}

std::string TerminalRenderer::render(std::span<const std::uint8_t, base::cell_memory_bytes> cells,
                                     const CursorView& cursor, int bells, std::uint32_t rows_written,
                                     ColumnsWritten columns_written) {
  std::string bytes;
  render_into(bytes, cells, cursor, bells, rows_written, columns_written);
  return bytes;
}

void TerminalRenderer::render_into(std::string& out, std::span<const std::uint8_t, base::cell_memory_bytes> cells,
                                   const CursorView& cursor, int bells, std::uint32_t rows_written,
                                   ColumnsWritten columns_written) {
  if (bells == 0 && render_typed_key(cells, cursor, rows_written, columns_written, out)) return;
  Frame frame{std::min(rows_, base::screen_rows), std::min(columns_, base::screen_columns), 0, picture_, {}, false,
              {}, {}};
  frame.row_offset = row_offset(frame.rows, cursor.row);
  // The picture holds the last render's cells when the terminal shows them
  // in the same rows; then only the cells that changed are looked at.
  const bool rows_kept = shown_.content_known && shown_.row_offset == frame.row_offset;
  const bool all = !(rows_kept && last_cells_known_);
  assert(all || cells_left_out_unchanged(cells, rows_written, columns_written, last_cells_));
  const bool changed =
      take_changes(cells, all, rows_written, columns_written, profile_.charset, last_cells_, picture_, frame) || all;
  last_cells_known_ = true;
  // A flush with nothing new, as every wait makes one: nothing to send.
  if (!changed && bells == 0 && cursor == last_view_) return;
  const int row = std::clamp(cursor.row, 1, base::screen_rows);
  const int column = std::clamp(cursor.column, 1, base::screen_columns);
  frame.cursor_position = {row - frame.row_offset, std::min(column, frame.columns)};
  if (cursor.visible) frame.cursor = frame.cursor_position;
  frame.half_block = cursor.half_block;

  // The first way is written over what the terminal shows; one that erases
  // first replaces it only when shorter.
  const TerminalModes before = shown_;
  std::string bytes;
  if (!rows_kept || !write_typed_cell(shown_, frame, profile_, columns_, bytes)) {
    bytes = make_update(shown_, frame, profile_, rows_, columns_,
                        rows_kept ? std::nullopt : std::optional<std::uint8_t>(0))
                ->bytes;  // no limit: always made
  }
  constexpr std::size_t erase_size = 4;  // no repaint is shorter than the erase
  if (!rows_kept || (bytes.size() > erase_size && bytes.size() > least_repaint_size(frame))) {
    take_shorter_erase(shown_, bytes, before, rows_kept, frame, profile_, rows_, columns_, whole_ways_);
  }
  if (bells > 0) bytes += '\a';
  last_cursor_ = frame.cursor_position;
  last_view_ = cursor;
  if (out.empty()) {
    out = std::move(bytes);
  } else {
    out += bytes;
  }
}

int TerminalRenderer::bottom_model_row(const CursorView& cursor) const {
  const int rows = std::min(rows_, base::screen_rows);
  return rows + row_offset(rows, cursor.row);
}

void TerminalRenderer::forget_last_cells() { last_cells_known_ = false; }

std::string TerminalRenderer::enter_sequence() {
  forget_last_cells();  // what the terminal shows changes outside a render
  shown_.cursor_visible = false;
  return hide_cursor;
}

std::string TerminalRenderer::leave_sequence() {
  forget_last_cells();  // what the terminal shows changes outside a render
  std::string bytes = "\x1b[0m\x1b[?7h";
  shown_.sgr = SgrState{true, std::nullopt, std::nullopt, false};
  shown_.autowrap = true;
  if (last_cursor_) {
    append_absolute_move(bytes, *last_cursor_);
    shown_.cursor = last_cursor_;
    shown_.wrap_to.reset();
  }
  if (profile_.cursor_shapes) bytes += "\x1b[0 q";
  bytes += show_cursor;
  shown_.half_block.reset();
  shown_.cursor_visible = true;
  return bytes;
}

}  // namespace qevnet::codec
