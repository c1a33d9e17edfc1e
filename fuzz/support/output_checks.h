#pragma once
// The invariants the fuzzers hold the renderer's output to: no control byte
// outside the renderer's own escape sequences, and an emulated terminal that
// shows exactly the model's cells and cursor.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "codec/terminal_glyphs.h"
#include "codec/terminal_renderer.h"
#include "codec/test_terminal_emulator.h"
#include "tests/support/cp437_chart.h"

namespace qevnet::fuzz {

using codec::testing_support::EmulatedCell;
using codec::testing_support::TerminalEmulator;

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

// Outside ESC [ parameters intermediates final, no byte below 0x20 nor 0x7F
// but BS (a move left) where the terminal allows it; BEL only when bells
// were asked for, and at most once.
inline void check_no_stray_controls(std::string_view out, int bells, bool backspace_moves) {
  int bells_seen = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(out[i]);
    if (byte == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') fail("ESC not followed by [");
      i += 2;
      while (i < out.size() && out[i] >= 0x20 && out[i] <= 0x3F) ++i;
      if (i >= out.size() || out[i] < 0x40 || out[i] > 0x7E) fail("unfinished escape sequence");
    } else if (byte == 0x07) {
      if (++bells_seen > 1 || bells == 0) fail("bell not asked for");
    } else if (byte == 0x08 && backspace_moves) {
      continue;
    } else if (byte < 0x20 || byte == 0x7F) {
      fail("control byte " + std::to_string(byte) + " in the output");
    }
  }
  if (bells > 0 && bells_seen != 1) fail("asked-for bell missing");
}

// Where the emulated terminal differs from what the model says it shows.
// A smaller terminal shows the rows that keep the cursor on it; cells
// outside the picture are blank on black.
inline std::string first_mismatch(const TerminalEmulator& terminal,
                                  std::span<const std::uint8_t, base::cell_memory_bytes> cells,
                                  const codec::CursorView& cursor, codec::Charset charset) {
  static constexpr std::uint32_t vga[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  const int rows = std::min(terminal.rows(), base::screen_rows);
  const int columns = std::min(terminal.columns(), base::screen_columns);
  const int offset = std::max(0, cursor.row - rows);
  for (int r = 1; r <= terminal.rows(); ++r) {
    for (int c = 1; c <= terminal.columns(); ++c) {
      bool blank = true;
      char32_t glyph = U' ';
      std::uint32_t foreground = 0, background = 0;
      bool blink = false;
      if (r <= rows && c <= columns) {
        const std::size_t at = static_cast<std::size_t>(((r - 1 + offset) * base::screen_columns + (c - 1)) * 2);
        const std::uint8_t byte = cells[at], attribute = cells[at + 1];
        blank = codec::is_blank_glyph(byte);
        const std::uint8_t shown = charset == codec::Charset::cp437 ? codec::raw_cp437_byte(byte) : byte;
        glyph = blank ? U' ' : tests::cp437_chart[shown];
        foreground = vga[attribute & 0x0F];
        background = vga[(attribute >> 4) & 0x07];
        blink = (attribute & 0x80) != 0;
      }
      const auto& got = terminal.cell(r, c);
      const bool got_blank = got.glyph == U' ' || got.glyph == U'\u00A0';
      const bool same = blank ? got_blank && got.background == background
                              : got.glyph == glyph && got.foreground == foreground &&
                                    got.background == background && got.blink == blink;
      if (!same) return "cell " + std::to_string(r) + "," + std::to_string(c);
    }
  }
  if (cursor.visible) {
    const int row = cursor.row - offset, column = std::min(cursor.column, columns);
    if (!terminal.cursor_visible) return "cursor hidden";
    if (terminal.cursor_row != row || terminal.cursor_column != column) return "cursor misplaced";
    if (terminal.knows_cursor_shapes() && terminal.cursor_shape != (cursor.half_block ? 2 : 4)) {
      return "cursor shape";
    }
  } else if (terminal.cursor_visible) {
    return "cursor shown";
  }
  return {};
}

// A renderer and the emulated terminal it draws on, checked after every render.
struct CheckedTerminal {
  CheckedTerminal(codec::TerminalProfile profile, int rows, int columns)
      : profile(profile), renderer(profile),
        terminal(rows, columns, profile.charset, profile == codec::pc_ansi_profile()) {
    renderer.set_size(rows, columns);
    const std::string enter = renderer.enter_sequence();
    check_no_stray_controls(enter, 0, profile.backspace_moves);
    terminal.feed(enter);
  }

  // `compare`: also compare the whole emulated screen with the model (the
  // costly part; an update that goes wrong still shows at the next compare).
  void render(std::span<const std::uint8_t, base::cell_memory_bytes> cells,
              const codec::CursorView& cursor, int bells, bool compare = true) {
    const std::string out = renderer.render(cells, cursor, bells);
    check_no_stray_controls(out, bells, profile.backspace_moves);
    terminal.feed(out);
    if (!terminal.problems.empty()) fail("terminal: " + terminal.problems.front());
    if (!compare) return;
    const std::string mismatch = first_mismatch(terminal, cells, cursor, profile.charset);
    if (!mismatch.empty()) fail("terminal differs from the model: " + mismatch);
  }

  codec::TerminalProfile profile;
  codec::TerminalRenderer renderer;
  TerminalEmulator terminal;
};

}  // namespace qevnet::fuzz
