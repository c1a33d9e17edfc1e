// Bytes and time the terminal renderer needs for the screens of one run: the
// first paint of the form, typing an answer, clearing for the closing text.
// Usage: paint_bench [form image file]; without one a built-in form is used.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/terminal_glyphs.h"
#include "platform/terminal_renderer.h"
#include "platform/terminal_sgr.h"

namespace {

using qevnet::platform::Charset;
using qevnet::platform::ColourDepth;
using qevnet::platform::CursorView;
using qevnet::platform::TerminalProfile;
using qevnet::platform::TerminalRenderer;
using Cells = std::array<std::uint8_t, qevnet::platform::model_cell_bytes>;

void put(Cells& cells, int row, int column, const std::string& text, std::uint8_t attribute) {
  for (const char c : text) {
    const std::size_t at = ((row - 1) * 80 + (column - 1)) * 2;
    cells[at] = static_cast<std::uint8_t>(c), cells[at + 1] = attribute;
    ++column;
  }
}

Cells blank_cells() {
  Cells cells{};
  for (std::size_t i = 0; i < cells.size(); i += 2) cells[i] = 0x20, cells[i + 1] = 0x07;
  return cells;
}

// A bordered form with a title bar, nine labelled fields and help lines.
Cells built_in_form() {
  Cells cells = blank_cells();
  put(cells, 1, 1, "\xC9" + std::string(78, '\xCD') + "\xBB", 0x0B);
  for (int row = 2; row <= 24; ++row) put(cells, row, 1, "\xBA", 0x0B), put(cells, row, 80, "\xBA", 0x0B);
  put(cells, 25, 1, "\xC8" + std::string(78, '\xCD') + "\xBC", 0x0B);
  put(cells, 2, 2, std::string(78, ' '), 0x1E);
  put(cells, 2, 22, "\xAE Membership Application \xAF  Quorl Haven", 0x1E);
  const char* labels[] = {"Handle", "Name", "City", "Phone", "E-mail", "Age", "Sysop?", "Groups", "Why us?"};
  for (int k = 1; k <= 9; ++k) {
    put(cells, 2 * k + 1, 3, std::string(labels[k - 1]) + ":", 0x0A);
    put(cells, 2 * k + 1, 14, "(answer below, then press Enter)", 0x03);
    put(cells, 2 * k + 2, 10, std::string(40, '\xB0'), 0x08);
  }
  put(cells, 22, 3, "Keys: \x1B \x1A move, Ins insert, Del delete, Ctrl+T key line", 0x07);
  put(cells, 24, 30, "PRESS ENTER AFTER EACH ANSWER", 0x8C);
  return cells;
}

// A full-screen form image: 7 header bytes, then the cells from B800:0000.
bool load_form_image(const char* path, Cells& cells) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
  if (bytes.size() < 7) return false;
  cells = blank_cells();
  const std::size_t offset = static_cast<std::uint8_t>(bytes[3]) | (static_cast<std::uint8_t>(bytes[4]) << 8);
  for (std::size_t k = 7; k < bytes.size() && offset + k - 7 < cells.size(); ++k) {
    cells[offset + k - 7] = static_cast<std::uint8_t>(bytes[k]);
  }
  return true;
}

// Every cell in turn, a move at each row start, a full rendition at each change.
std::size_t every_cell_size(const Cells& cells, TerminalProfile profile) {
  std::string out;
  int attribute = -1;
  for (int row = 1; row <= 25; ++row) {
    out += "\x1b[" + std::to_string(row) + "H";
    for (int column = 1; column <= 80; ++column) {
      const std::size_t at = ((row - 1) * 80 + (column - 1)) * 2;
      if (cells[at + 1] != attribute) {
        attribute = cells[at + 1];
        out += "\x1b[0;" + qevnet::platform::foreground_parameter(attribute & 15, profile.colours) +
               ";" + qevnet::platform::background_parameter((attribute >> 4) & 7, profile.colours) +
               ((attribute & 0x80) ? ";5m" : "m");
      }
      const auto display = qevnet::platform::display_byte(cells[at], profile.charset);
      qevnet::platform::append_glyph(out, display, profile.charset);
    }
  }
  return out.size();
}

template <typename Action>
double microseconds_per_call(int calls, Action action) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) action();
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / calls;
}

void measure(const char* name, TerminalProfile profile, const Cells& form) {
  TerminalRenderer renderer(profile);
  const CursorView field{true, 4, 10, false};
  std::size_t paint = 0;
  const double paint_us = microseconds_per_call(200, [&] {
    renderer.invalidate();
    paint = renderer.render(form, field, 0).size();
  });

  Cells cells = form;
  std::size_t typed = 0;
  const std::string answer = "Applicant with a forty character answer.";
  const double key_us = microseconds_per_call(static_cast<int>(answer.size()), [&, column = 10]() mutable {
    put(cells, 4, column, std::string(1, answer[column - 10]), 0x07);
    ++column;
    typed += renderer.render(cells, CursorView{true, 4, column, false}, 0).size();
  });

  const std::size_t cleared = renderer.render(blank_cells(), CursorView{false, 1, 1, false}, 0).size();
  std::printf("%-12s %8zu %10zu %10.1f %12zu %10.2f %9zu\n", name, paint,
              every_cell_size(form, profile), paint_us, typed, key_us, cleared);
}

}  // namespace

int main(int argc, char** argv) {
  Cells form = built_in_form();
  if (argc > 1 && !load_form_image(argv[1], form)) {
    std::fprintf(stderr, "paint_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("%-12s %8s %10s %10s %12s %10s %9s\n", "terminal", "paint B", "naive B", "paint us",
              "40 keys B", "key us", "clear B");
  measure("utf8/16", {Charset::utf8, ColourDepth::ansi16, false}, form);
  measure("utf8/24bit", {Charset::utf8, ColourDepth::truecolor, false}, form);
  measure("cp437/16", {Charset::cp437, ColourDepth::ansi16, true}, form);
  measure("cp437/24bit", {Charset::cp437, ColourDepth::truecolor, true}, form);
  return 0;
}
