// Bytes and time the terminal renderer needs for the screens of one run: the
// first paint of the form, typing an answer, clearing for the closing text.
// Usage: paint_bench [form image file]; without one a built-in form is used.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/test_forms.h"
#include "codec/terminal_glyphs.h"
#include "codec/terminal_renderer.h"
#include "codec/terminal_sgr.h"

namespace {

using qevnet::codec::Charset;
using qevnet::codec::CursorView;
using qevnet::codec::TerminalProfile;
using qevnet::codec::TerminalRenderer;
using qevnet::bench::blank_cells;
using qevnet::bench::built_in_form;
using qevnet::bench::Cells;

// Row and column count from 1, and a cell takes two bytes, the character and then its attribute.
// Row 4, column 10 gives ((3 * 80) + 9) * 2 = 498, with the attribute at 499. Callers keep to rows
// 1-25 and columns 1-80.
void put(Cells& cells, int row, int column, char c, std::uint8_t attribute) {
  const std::size_t at = ((row - 1) * 80 + (column - 1)) * 2;
  cells[at] = static_cast<std::uint8_t>(c);
  cells[at + 1] = attribute;
}

// Every cell in turn, a move at each row start, a full rendition at each change.
std::size_t every_cell_size(const Cells& cells, TerminalProfile profile) {
  std::string out;
  // No attribute byte equals -1, so the first cell is certain to send a rendition; after that the
  // value carries over from one row to the next.
  int attribute = -1;
  for (int row = 1; row <= 25; ++row) {
    out += "\x1b[" + std::to_string(row) + "H";
    for (int column = 1; column <= 80; ++column) {
      const std::size_t at = ((row - 1) * 80 + (column - 1)) * 2;
      if (cells[at + 1] != attribute) {
        attribute = cells[at + 1];
        // The leading 0 resets the rendition, so blink left by the previous attribute ends without
        // a code of its own. Attribute 0x9F splits into foreground 15, background 1 and blink.
        out += "\x1b[0;" + qevnet::codec::foreground_parameter(attribute & 15, profile.colours) +
               ";" + qevnet::codec::background_parameter((attribute >> 4) & 7, profile.colours) +
               ((attribute & 0x80) ? ";5m" : "m");
      }
      const auto display = qevnet::codec::display_byte(cells[at], profile.charset);
      qevnet::codec::append_glyph(out, display, profile.charset);
    }
  }
  return out.size();
}

// Gives the mean over all calls, loop overhead included. `calls` is the divisor and must be above
// zero.
template <typename Action>
double microseconds_per_call(int calls, Action action) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) action();
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / calls;
}

// One renderer serves all three steps in order: the keys are rendered over the painted form, and
// the clearing over the typed answer. Reordering them would change what each figure measures.
void measure(const char* name, TerminalProfile profile, const Cells& form) {
  TerminalRenderer renderer(profile);
  const CursorView field{true, 4, 10, false};
  std::size_t paint = 0;
  const double paint_us = microseconds_per_call(200, [&] {
    // Repeated for each call, so that the renderer does not treat the same cells as already on the
    // screen. `paint` keeps the size of the last call only, not a sum.
    renderer.invalidate();
    paint = renderer.render(form, field, 0).size();
  });

  // Typing changes a copy, since `form` is still needed unchanged for the naive size printed
  // below.
  Cells cells = form;
  std::size_t typed = 0;
  const std::string answer = "Applicant with a forty character answer.";
  // `column` lives in the lambda and advances with each call. One call per character keeps the
  // index within 0-39, so the answer fills columns 10-49 of row 4.
  const double key_us = microseconds_per_call(static_cast<int>(answer.size()), [&, column = 10]() mutable {
    put(cells, 4, column, answer[column - 10], 0x07);
    ++column;
    // The column has already moved on, so the cursor stands just after the typed character: at 11
    // after the first key.
    typed += renderer.render(cells, CursorView{true, 4, column, false}, 0).size();
  });

  const std::size_t cleared = renderer.render(blank_cells(), CursorView{false, 1, 1, false}, 0).size();
  std::printf("%-12s %8zu %10zu %10.1f %12zu %10.2f %9zu\n", name, paint,
              every_cell_size(form, profile), paint_us, typed, key_us, cleared);
}

}  // namespace

int main(int argc, char** argv) {
  Cells form = built_in_form();
  if (argc > 1) {
    const auto read = qevnet::bench::read_form_image(argv[1]);
    if (!read) {
      std::fprintf(stderr, "paint_bench: cannot read %s\n", argv[1]);
      return 1;
    }
    form = *read;
  }
  std::printf("%-12s %8s %10s %10s %12s %10s %9s\n", "terminal", "paint B", "naive B", "paint us",
              "40 keys B", "key us", "clear B");
  const auto profile = [](const char* colorterm, const char* lang) {
    return qevnet::codec::choose_terminal_profile({.term = "xterm", .colorterm = colorterm, .lang = lang});
  };
  measure("utf8/16", profile("", "C.UTF-8"), form);
  measure("utf8/24bit", profile("truecolor", "C.UTF-8"), form);
  measure("cp437/16", profile("", "en_US.IBM437"), form);
  measure("cp437/24bit", profile("truecolor", "en_US.IBM437"), form);
  measure("pc ansi", qevnet::codec::pc_ansi_profile(), form);
  return 0;
}
