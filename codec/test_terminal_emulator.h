#pragma once
// Test helper: a tiny, strict terminal that applies the renderer's output to
// a grid of (glyph, foreground, background, blink). It understands exactly
// the sequences the renderer may send and records a problem for anything
// else: a control byte, an unknown sequence, a glyph written at an unknown
// cursor position or in colours that were never set, a move off the screen,
// a write into the bottom-right cell with autowrap on (which scrolls).
// After a glyph in the last column with autowrap on, the next glyph goes to
// the start of the next row, but where the cursor stands is left open
// (terminals differ): only an absolute move may follow.
// Glyphs are read with the published code page 437 chart, not the product's
// table, so that the terminal shows what a real one would. As a PC ANSI
// terminal it takes bold (SGR 1) for the bright foregrounds, draws light
// grey on black after a reset, and reports what such terminals do not
// know: 90-97, 22, 25 and cursor shapes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/terminal_profile.h"
#include "tests/support/cp437_chart.h"

namespace qevnet::codec::testing_support {

struct EmulatedCell {
  char32_t glyph = U'X';                // what the screen showed before: anything
  std::optional<std::uint32_t> foreground;  // 0xRRGGBB; none: the terminal's default
  std::optional<std::uint32_t> background;
  bool blink = false;
};

class TerminalEmulator {
 public:
  TerminalEmulator(int rows, int columns, Charset charset, bool pc_ansi = false)
      : rows_(rows), columns_(columns), charset_(charset), pc_ansi_(pc_ansi),
        cells_(static_cast<std::size_t>(rows * columns)) {}

  void feed(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      const auto byte = static_cast<std::uint8_t>(bytes[pos]);
      if (byte == 0x1B) {
        pos = escape_sequence(bytes, pos);
      } else if (byte == 0x07) {
        ++bells;
        ++pos;
      } else if (byte == 0x08) {
        backspace();
        ++pos;
      } else if (byte < 0x20 || byte == 0x7F) {
        problem("control byte " + std::to_string(byte));
        ++pos;
      } else if (charset_ == Charset::cp437) {
        write(tests::cp437_chart[byte]);
        ++pos;
      } else {
        pos = utf8_character(bytes, pos);
      }
    }
  }

  // The terminal lost track: its content, cursor and rendition are anything.
  void scramble() {
    for (auto& c : cells_) c = EmulatedCell{};
    cursor_row.reset(), cursor_column.reset();
    wrap_to_row.reset();
    rendition_known = false;
    cursor_visible = true;
    cursor_shape = 0;
  }

  const EmulatedCell& cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
  }
  int rows() const { return rows_; }
  bool knows_cursor_shapes() const { return !pc_ansi_; }
  int columns() const { return columns_; }

  std::vector<std::string> problems;
  std::optional<int> cursor_row, cursor_column;  // none: unknown
  std::optional<int> wrap_to_row;  // where the next glyph goes after the last column
  bool cursor_visible = true;
  bool autowrap = true;
  int cursor_shape = 0;  // the last DECSCUSR parameter
  int bells = 0;

 private:
  struct Sequence {
    std::string parameters;
    std::string intermediates;
    char final_byte = 0;
  };

  void problem(const std::string& what) { problems.push_back(what); }

  std::size_t escape_sequence(std::string_view bytes, std::size_t pos) {
    if (pos + 1 >= bytes.size() || bytes[pos + 1] != '[') {
      problem("ESC without [");
      return pos + 1;
    }
    Sequence sequence;
    pos += 2;
    while (pos < bytes.size() && bytes[pos] >= 0x30 && bytes[pos] <= 0x3F) {
      sequence.parameters += bytes[pos++];
    }
    while (pos < bytes.size() && bytes[pos] >= 0x20 && bytes[pos] <= 0x2F) {
      sequence.intermediates += bytes[pos++];
    }
    if (pos >= bytes.size() || bytes[pos] < 0x40 || bytes[pos] > 0x7E) {
      problem("unfinished CSI " + sequence.parameters);
      return pos;
    }
    sequence.final_byte = bytes[pos];
    apply(sequence);
    return pos + 1;
  }

  static std::vector<int> numbers(const std::string& parameters) {
    std::vector<int> values;
    std::string current;
    for (const char c : parameters + ';') {
      if (c == ';') {
        values.push_back(current.empty() ? 0 : std::stoi(current));
        current.clear();
      } else {
        current += c;
      }
    }
    return values;
  }

  void apply(const Sequence& s) {
    const std::string name = s.parameters + s.intermediates + s.final_byte;
    if (name == "?25l" || name == "?25h") {
      cursor_visible = s.final_byte == 'h';
    } else if (name == "?7l" || name == "?7h") {
      autowrap = s.final_byte == 'h';
      wrap_to_row.reset();
    } else if (s.intermediates == " " && s.final_byte == 'q') {
      if (pc_ansi_) problem("a cursor shape sent to a PC ANSI terminal");
      cursor_shape = numbers(s.parameters)[0];
    } else if (!s.intermediates.empty() || s.parameters.starts_with('?')) {
      problem("unknown sequence " + name);
    } else if (s.final_byte == 'm') {
      rendition(numbers(s.parameters));
    } else if (s.final_byte == 'J') {
      erase(s.parameters);
    } else if (s.final_byte == 'H') {
      const auto values = numbers(s.parameters);
      const int row = values[0] == 0 ? 1 : values[0];
      const int column = values.size() < 2 || values[1] == 0 ? 1 : values[1];
      move_to(row, column, name);
    } else if (std::string_view("ABCD").find(s.final_byte) != std::string_view::npos) {
      relative_move(s.final_byte, numbers(s.parameters)[0], name);
    } else {
      problem("unknown sequence " + name);
    }
  }

  void move_to(int row, int column, const std::string& name) {
    wrap_to_row.reset();
    if (row < 1 || row > rows_ || column < 1 || column > columns_) {
      problem("move off the screen: " + name);
      cursor_row.reset(), cursor_column.reset();
      return;
    }
    cursor_row = row, cursor_column = column;
  }

  void relative_move(char direction, int count, const std::string& name) {
    if (!cursor_row || !cursor_column) {
      problem("relative move from an unknown position: " + name);
      return;
    }
    const int n = count == 0 ? 1 : count;
    int row = *cursor_row, column = *cursor_column;
    if (direction == 'A') row -= n;
    if (direction == 'B') row += n;
    if (direction == 'C') column += n;
    if (direction == 'D') column -= n;
    move_to(row, column, name);
  }

  void backspace() {
    if (!cursor_row || !cursor_column) {
      problem("BS from an unknown position");
      return;
    }
    if (*cursor_column > 1) --*cursor_column;
  }

  void erase(const std::string& parameters) {
    if (parameters != "2") problem("erase other than 2J: " + parameters);
    if (!rendition_known || !background_) problem("erase in an unknown background");
    for (auto& c : cells_) c = EmulatedCell{U' ', foreground_, background_, false};
    cursor_row.reset(), cursor_column.reset();  // some terminals home it, some don't
    wrap_to_row.reset();
  }

  // The 16 colours by SGR colour number (1 red, 2 green, 4 blue; +8 bright).
  static std::uint32_t sgr_rgb(int n) {
    static constexpr std::uint32_t table[16] = {
        0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
        0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
    };
    return table[n];
  }

  void rendition(const std::vector<int>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int v = values[i];
      if (pc_ansi_ && (v == 22 || v == 25 || (v >= 90 && v <= 97) || v == 38 || v == 48)) {
        problem("rendition " + std::to_string(v) + " sent to a PC ANSI terminal");
      }
      if (v == 0) {
        rendition_known = true;
        foreground_.reset(), background_.reset();
        blink_ = false;
        bold_ = false;
        foreground_index_ = -1;
        if (pc_ansi_) foreground_ = sgr_rgb(7), background_ = sgr_rgb(0), foreground_index_ = 7;
      } else if (v == 1 || v == 22) {
        bold_ = v == 1;
      } else if (v == 5 || v == 25) {
        blink_ = v == 5;
      } else if (v >= 30 && v <= 37) {
        foreground_ = sgr_rgb(v - 30);
        foreground_index_ = v - 30;
      } else if (v >= 90 && v <= 97) {
        foreground_ = sgr_rgb(v - 90 + 8);
        foreground_index_ = -1;
      } else if (v >= 40 && v <= 47) {
        background_ = sgr_rgb(v - 40);
      } else if ((v == 38 || v == 48) && i + 4 < values.size() && values[i + 1] == 2) {
        const std::uint32_t rgb = (values[i + 2] << 16) | (values[i + 3] << 8) | values[i + 4];
        (v == 38 ? foreground_ : background_) = rgb;
        if (v == 38) foreground_index_ = -1;
        i += 4;
      } else {
        problem("unknown rendition " + std::to_string(v));
      }
    }
  }

  // One character in UTF-8: it must be exactly the encoding of a glyph of
  // the chart (so no overlong form, no symbol for byte 0, no other character).
  std::size_t utf8_character(std::string_view bytes, std::size_t pos) {
    const std::size_t length = utf8_length(static_cast<std::uint8_t>(bytes[pos]));
    static constexpr std::uint8_t lead_bits[] = {0x00, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code_point = 0;
    if (length > 0 && pos + length <= bytes.size()) {
      code_point = static_cast<std::uint8_t>(bytes[pos]) & lead_bits[length];
      for (std::size_t k = 1; k < length; ++k) {
        code_point = (code_point << 6) | (static_cast<std::uint8_t>(bytes[pos + k]) & 0x3F);
      }
    }
    if (length == 0 || pos + length > bytes.size() || !tests::cp437_chart_byte(code_point) ||
        tests::utf8_of_code_point(code_point) != bytes.substr(pos, length)) {
      problem("not a code page 437 glyph in UTF-8 at " + std::to_string(pos));
      return pos + 1;
    }
    write(code_point);
    return pos + length;
  }

  static std::size_t utf8_length(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
  }

  void write(char32_t glyph) {
    if ((!cursor_row || !cursor_column) && wrap_to_row) {
      cursor_row = *wrap_to_row, cursor_column = 1;
      wrap_to_row.reset();
    }
    if (!cursor_row || !cursor_column) {
      problem("glyph written at an unknown cursor position");
      return;
    }
    const bool blank = glyph == U' ' || glyph == U'\u00A0';
    if (!rendition_known || !background_ || (!blank && !foreground_)) {
      problem("glyph written in colours that were never set");
    }
    // Bold brightens the eight colours, as on the PC's terminals.
    const auto shown_foreground =
        bold_ && foreground_index_ >= 0 ? std::optional(sgr_rgb(foreground_index_ + 8)) : foreground_;
    cells_[static_cast<std::size_t>((*cursor_row - 1) * columns_ + (*cursor_column - 1))] =
        EmulatedCell{glyph, shown_foreground, background_, blink_};
    if (*cursor_column == columns_) {
      if (autowrap && *cursor_row == rows_) problem("bottom-right cell written with autowrap on");
      if (autowrap && *cursor_row < rows_) wrap_to_row = *cursor_row + 1;
      cursor_row.reset(), cursor_column.reset();  // terminals differ here
    } else {
      ++*cursor_column;
    }
  }

  int rows_;
  int columns_;
  Charset charset_;
  bool pc_ansi_;
  std::vector<EmulatedCell> cells_;
  bool rendition_known = false;  // false: foreign attributes may be in effect
  std::optional<std::uint32_t> foreground_, background_;
  bool blink_ = false;
  bool bold_ = false;
  int foreground_index_ = -1;  // 0..7 for SGR 30-37, which bold brightens
};

}  // namespace qevnet::codec::testing_support
