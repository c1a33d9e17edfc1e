#include "bench/reference_streams.h"

#include "codec/terminal_glyphs.h"

namespace qevnet::bench {
namespace {

constexpr int ansi_order[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The rendition last sent; -1: not known.
struct Rendition {
  int foreground = -1;
  int background = -1;
  int blink = -1;
};

// Sends the parts of `attribute` that differ from what is in effect; for a
// blank glyph only the background.
void set_rendition(std::string& out, Rendition& now, int attribute, bool blank) {
  const int foreground = attribute & 15, background = (attribute >> 4) & 7, blink = attribute >> 7;
  std::string parameters;
  auto add = [&](int value) { parameters += std::to_string(value) + ";"; };
  if (!blank && now.foreground != foreground) {
    add(foreground < 8 ? 30 + ansi_order[foreground] : 90 + ansi_order[foreground - 8]);
    now.foreground = foreground;
  }
  if (now.background != background) {
    add(40 + ansi_order[background]);
    now.background = background;
  }
  if (!blank && now.blink != blink) {
    parameters += blink ? "5;" : "25;";
    now.blink = blink;
  }
  if (parameters.empty()) return;
  parameters.back() = 'm';
  out += "\x1b[" + parameters;
}

bool shows_blank(const Cells& cells, int index) {
  return codec::is_blank_glyph(cells[2 * index]);
}

void send_cell(std::string& out, Rendition& now, const Cells& cells, int index,
               codec::Charset charset) {
  set_rendition(out, now, cells[2 * index + 1], shows_blank(cells, index));
  codec::append_glyph(out, codec::display_byte(cells[2 * index], charset), charset);
}

}  // namespace

std::string every_cell_stream(const Cells& cells, codec::Charset charset) {
  std::string out = "\x1b[H";
  Rendition now;
  for (int index = 0; index < 2000; ++index) send_cell(out, now, cells, index, charset);
  return out;
}

std::string jump_over_blanks_stream(const Cells& cells, codec::Charset charset) {
  std::string out = "\x1b[40m\x1b[2J";
  Rendition now;
  now.background = 0;
  int cursor = -1;  // cell index where the next glyph lands; -1: not known
  for (int index = 0; index < 2000; ++index) {
    const bool blank_on_black = shows_blank(cells, index) && ((cells[2 * index + 1] >> 4) & 7) == 0;
    if (blank_on_black) continue;
    const int row = index / 80, column = index % 80;
    if (cursor != index) {
      const bool same_row = cursor >= 0 && cursor / 80 == row;
      const int gap = index - cursor;
      const std::string right = gap == 1 ? "\x1b[C" : "\x1b[" + std::to_string(gap) + "C";
      const std::string jump = column == 0 ? "\x1b[" + std::to_string(row + 1) + "H"
                                           : "\x1b[" + std::to_string(row + 1) + ";" +
                                                 std::to_string(column + 1) + "H";
      if (same_row && now.background == 0 && gap <= static_cast<int>(right.size())) {
        out.append(static_cast<std::size_t>(gap), ' ');
      } else if (same_row && right.size() < jump.size()) {
        out += right;
      } else {
        out += jump;
      }
    }
    send_cell(out, now, cells, index, charset);
    cursor = column == 79 ? -1 : index + 1;  // after the last column a wrap is pending
  }
  return out;
}

}  // namespace qevnet::bench
