#include "codec/terminal_renderer.h"

#include <algorithm>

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

// The picture that one render leaves on the terminal.
struct Frame {
  // Starts from what the terminal shows: a row that did not change is then
  // there already, and the cells are copied whole, not built one by one.
  explicit Frame(const std::array<ShownCell, base::screen_rows * base::screen_columns>& shown) : cells(shown) {}

  int rows = 0;  // the part of the picture that fits: terminal rows 1..rows,
  int columns = 0;  // columns 1..columns
  int row_offset = 0;
  std::array<ShownCell, base::screen_rows * base::screen_columns> cells;
  std::optional<TerminalPosition> cursor;  // none: hidden
  bool half_block = false;
  TerminalPosition cursor_position;  // also when hidden
  // Rows whose model cells may differ from what the last render sent: the
  // others are known to show on the terminal already.
  std::array<bool, base::screen_rows> changed_rows{};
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

// `last`: the model cells of the last render, when the terminal shows them
// in the same rows: a row that is the same there is taken from `shown`.
Frame make_frame(std::span<const std::uint8_t, base::cell_memory_bytes> cells, const CursorView& cursor,
                 int terminal_rows, int terminal_columns, Charset charset, const TerminalState& shown,
                 const std::uint8_t* last) {
  Frame frame(shown.cells);
  frame.rows = std::min(terminal_rows, base::screen_rows);
  frame.columns = std::min(terminal_columns, base::screen_columns);
  const int row = std::clamp(cursor.row, 1, base::screen_rows);
  const int column = std::clamp(cursor.column, 1, base::screen_columns);
  frame.row_offset = row_offset(frame.rows, cursor.row);
  const bool same_rows = last != nullptr && shown.content_known && shown.row_offset == frame.row_offset;
  constexpr std::size_t row_bytes = base::screen_columns * 2;
  for (int r = 1; r <= frame.rows; ++r) {
    const std::size_t start = static_cast<std::size_t>(r - 1 + frame.row_offset) * row_bytes;
    if (same_rows && std::equal(cells.begin() + start, cells.begin() + start + row_bytes, last + start)) continue;
    frame.changed_rows[static_cast<std::size_t>(r - 1)] = true;
    for (int c = 1; c <= frame.columns; ++c) {
      const std::size_t model = ((r - 1 + frame.row_offset) * base::screen_columns + (c - 1)) * 2;
      frame.cells[index_of({r, c})] = shown_cell(cells[model], cells[model + 1], charset);
    }
  }
  frame.cursor_position = {row - frame.row_offset, std::min(column, frame.columns)};
  if (cursor.visible) frame.cursor = frame.cursor_position;
  frame.half_block = cursor.half_block;
  return frame;
}

std::string count_parameter(int n) { return n == 1 ? std::string() : std::to_string(n); }

std::string absolute_move(TerminalPosition to) {
  if (to.column == 1) return "\x1b[" + count_parameter(to.row) + "H";
  return "\x1b[" + std::to_string(to.row) + ';' + std::to_string(to.column) + 'H';
}

std::string relative_move(TerminalPosition from, TerminalPosition to, bool backspace_moves) {
  std::string move;
  if (to.row < from.row) move += "\x1b[" + count_parameter(from.row - to.row) + 'A';
  if (to.row > from.row) move += "\x1b[" + count_parameter(to.row - from.row) + 'B';
  if (to.column > from.column) move += "\x1b[" + count_parameter(to.column - from.column) + 'C';
  const int left = from.column - to.column;
  if (left > 0 && backspace_moves && left <= longest_backspace_move) {
    move.append(static_cast<std::size_t>(left), '\b');
  } else if (left > 0) {
    move += "\x1b[" + count_parameter(left) + 'D';
  }
  return move;
}

// The shortest move; empty when the cursor is already there.
std::string cursor_move(std::optional<TerminalPosition> from, TerminalPosition to, bool backspace_moves) {
  if (from == to) return {};
  std::string absolute = absolute_move(to);
  if (!from) return absolute;
  std::string relative = relative_move(*from, to, backspace_moves);
  return relative.size() < absolute.size() ? relative : absolute;
}

// One way of bringing the terminal up to date: the bytes so far and what the
// terminal shows after them.
struct Update {
  TerminalState state;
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

  // Writes every cell of `frame` that the terminal does not show yet.
  void write_changes(const Frame& frame) {
    for (int r = 1; r <= frame.rows; ++r) {
      if (!update_.erased && !frame.changed_rows[static_cast<std::size_t>(r - 1)]) continue;
      for (int c = 1; c <= frame.columns; ++c) {
        const TerminalPosition at{r, c};
        const ShownCell cell = frame.cells[index_of(at)];
        if (update_.state.cells[index_of(at)] == cell) continue;
        reach(frame, at);
        write_cell(frame, at, cell);
        ++update_.cells_changed;
      }
    }
  }

  void place_cursor(const Frame& frame) {
    if (!frame.cursor) return;
    if (update_.state.cursor != frame.cursor) {
      // From a pending wrap only an absolute move is sure to land.
      update_.bytes += cursor_move(update_.state.cursor, *frame.cursor, profile_.backspace_moves);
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
    const std::string move = cursor_move(from, at, profile_.backspace_moves);
    if (from && from->row == at.row && from->column < at.column &&
        at.column - from->column <= longest_resent_run &&
        resend_cost(frame, *from, at) < move.size() + sgr_cost(update_.state.sgr, frame, at)) {
      for (TerminalPosition p = *from; p.column < at.column; ++p.column) {
        write_cell(frame, p, frame.cells[index_of(p)]);
      }
      return;
    }
    update_.bytes += move;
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

// The whole output of one render done one way: erasing first in a given
// background, or not.
Update make_update(const TerminalState& shown, const Frame& frame, const TerminalProfile& profile,
                   int terminal_rows, int terminal_columns, std::optional<std::uint8_t> erase_background) {
  Update update{shown, {}, 0, false, false};
  UpdateWriter writer(update, profile, terminal_rows, terminal_columns);
  if (erase_background) writer.erase(*erase_background);
  update.state.row_offset = frame.row_offset;
  writer.write_changes(frame);
  // Typing, erasing and moving along the cursor's own row show the cursor
  // moving as it would anyway; anything else is drawn with it hidden.
  const bool jumps = update.erased || (update.cells_changed > 0 && update.cursor_jumps);
  const bool hide_first = shown.cursor_visible != false && (!frame.cursor || jumps);
  if (hide_first) {
    update.bytes.insert(0, hide_cursor);
    update.state.cursor_visible = false;
  }
  writer.place_cursor(frame);
  return update;
}

}  // namespace

TerminalRenderer::TerminalRenderer(TerminalProfile profile) : profile_(profile) {}

void TerminalRenderer::set_size(int rows, int columns) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  invalidate();
}

void TerminalRenderer::invalidate() {
  last_cells_.reset();
  shown_.content_known = false;
  shown_.cursor.reset();
  shown_.wrap_to.reset();
  shown_.autowrap.reset();
  shown_.sgr = SgrState{};
  shown_.cursor_visible.reset();
  shown_.half_block.reset();
}

std::string TerminalRenderer::render(std::span<const std::uint8_t, base::cell_memory_bytes> cells,
                                     const CursorView& cursor, int bells) {
  // A flush with nothing new, as every wait makes one: nothing to look at.
  if (bells == 0 && last_cells_ && shown_.content_known && cursor == last_view_ &&
      std::equal(cells.begin(), cells.end(), last_cells_->begin())) {
    return {};
  }
  const Frame frame =
      make_frame(cells, cursor, rows_, columns_, profile_.charset, shown_, last_cells_ ? last_cells_->data() : nullptr);
  // The first way is built in place; another replaces it only when shorter
  // (each carries a whole copy of the terminal's cells).
  const bool rows_kept = shown_.content_known && shown_.row_offset == frame.row_offset;
  Update update = make_update(shown_, frame, profile_, rows_, columns_,
                              rows_kept ? std::nullopt : std::optional<std::uint8_t>(0));
  auto consider = [&](std::optional<std::uint8_t> erase_background) {
    Update candidate = make_update(shown_, frame, profile_, rows_, columns_, erase_background);
    if (candidate.bytes.size() < update.bytes.size()) update = std::move(candidate);
  };
  constexpr std::size_t erase_size = 4;  // no repaint is shorter than the erase
  if (!rows_kept || (update.bytes.size() > erase_size && update.bytes.size() > least_repaint_size(frame))) {
    // Black, so that a larger terminal shows black around the picture; a
    // terminal no larger than the picture may be erased in its main colour.
    if (rows_kept) consider(0);
    const std::uint8_t main_background = most_common_blank_background(frame);
    if (rows_ <= base::screen_rows && columns_ <= base::screen_columns && main_background != 0) {
      consider(main_background);
    }
  }
  if (bells > 0) update.bytes += '\a';
  shown_ = update.state;
  last_cursor_ = frame.cursor_position;
  if (!last_cells_) last_cells_.emplace();
  std::copy(cells.begin(), cells.end(), last_cells_->begin());
  last_view_ = cursor;
  return std::move(update.bytes);
}

int TerminalRenderer::bottom_model_row(const CursorView& cursor) const {
  const int rows = std::min(rows_, base::screen_rows);
  return rows + row_offset(rows, cursor.row);
}

std::string TerminalRenderer::enter_sequence() {
  last_cells_.reset();  // what the terminal shows changes outside a render
  shown_.cursor_visible = false;
  return hide_cursor;
}

std::string TerminalRenderer::leave_sequence() {
  last_cells_.reset();  // what the terminal shows changes outside a render
  std::string bytes = "\x1b[0m\x1b[?7h";
  shown_.sgr = SgrState{true, std::nullopt, std::nullopt, false};
  shown_.autowrap = true;
  if (last_cursor_) {
    bytes += absolute_move(*last_cursor_);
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
