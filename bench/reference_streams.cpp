#include "bench/reference_streams.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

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

namespace {

// A PC ANSI rendition: foreground 0-7, bold, background 0-7, blink.
struct PcRendition {
  int foreground, bold, background, blink;
};

constexpr int rendition_count = 256;
constexpr int cell_count = 2000;
constexpr std::size_t unreachable = std::numeric_limits<std::size_t>::max() / 4;

PcRendition rendition_of(int index) { return {index & 7, (index >> 3) & 1, (index >> 4) & 7, (index >> 7) & 1}; }
int index_of(PcRendition r) { return r.foreground | r.bold << 3 | r.background << 4 | r.blink << 7; }

// A cell attribute as the PC ANSI terminal is asked for it.
int pc_rendition_index(int attribute) {
  return index_of({ansi_order[attribute & 7], (attribute >> 3) & 1, ansi_order[(attribute >> 4) & 7], attribute >> 7});
}

std::size_t digits(int n) { return std::to_string(n).size(); }

// CSI ... m with these parameter lengths: ESC [ m and the separators.
std::size_t sgr_size(std::size_t characters, int parameters) {
  return parameters == 0 ? 0 : 3 + characters + static_cast<std::size_t>(parameters - 1);
}

// The cheaper of a change and a reset (which leaves 37, 40).
std::size_t rendition_cost(int from, int to) {
  if (from == to) return 0;
  const PcRendition a = rendition_of(from), b = rendition_of(to);
  std::size_t best = unreachable;
  if (!(a.bold && !b.bold) && !(a.blink && !b.blink)) {
    std::size_t characters = 0;
    int parameters = 0;
    if (a.foreground != b.foreground) characters += 2, ++parameters;
    if (a.background != b.background) characters += 2, ++parameters;
    if (b.bold && !a.bold) characters += 1, ++parameters;
    if (b.blink && !a.blink) characters += 1, ++parameters;
    best = sgr_size(characters, parameters);
  }
  std::size_t characters = 1;
  int parameters = 1;
  if (b.foreground != 7) characters += 2, ++parameters;
  if (b.background != 0) characters += 2, ++parameters;
  if (b.bold) characters += 1, ++parameters;
  if (b.blink) characters += 1, ++parameters;
  return std::min(best, sgr_size(characters, parameters));
}

std::size_t absolute_move_size(int index) {
  const int row = index / 80 + 1, column = index % 80 + 1;
  if (row == 1 && column == 1) return 3;
  if (column == 1) return 3 + digits(row);
  return 4 + digits(row) + digits(column);
}

std::size_t count_move_size(int n) { return n == 1 ? 3 : 3 + digits(n); }

// From a known cursor position: the cheaper of an absolute move and one
// down and one across (BS for up to three columns left).
std::size_t move_size(int from, int to) {
  if (from == to) return 0;
  const int rows = to / 80 - from / 80, columns = to % 80 - from % 80;
  std::size_t relative = 0;
  if (rows < 0) relative += count_move_size(-rows);
  if (rows > 0) relative += count_move_size(rows);
  if (columns > 0) relative += count_move_size(columns);
  if (columns < 0) relative += -columns <= 3 ? static_cast<std::size_t>(-columns) : count_move_size(-columns);
  return std::min(relative, absolute_move_size(to));
}

// How the cursor reached a cell: standing on it, or by a wrap from the
// row above (then only an absolute move is sure to land), or not known.
enum Arrival { exact = 0, wrapped = 1, unknown = 2 };

std::size_t paint_after_erase(const Cells& cells, int background, int cursor) {
  const auto skippable = [&](int index) {
    return codec::is_blank_glyph(cells[2 * index]) && ((cells[2 * index + 1] >> 4) & 7) == background;
  };
  // cost[arrival][cell][rendition]: the cheapest bytes so far.
  std::vector<std::array<std::size_t, rendition_count>> cost[3];
  std::array<std::size_t, rendition_count> none;
  none.fill(unreachable);
  for (auto& layer : cost) layer.assign(cell_count + 1, none);
  const int start = index_of({7, 0, ansi_order[background], 0});
  cost[unknown][0][start] = 0;
  std::size_t best = unreachable;
  const auto finish = [&](std::size_t so_far, Arrival arrival, int at) {
    const std::size_t move = arrival == exact ? move_size(at, cursor) : absolute_move_size(cursor);
    best = std::min(best, so_far + move);
  };
  for (int p = 0; p < cell_count; ++p) {
    const int attribute = cells[2 * p + 1];
    const bool blank = codec::is_blank_glyph(cells[2 * p]);
    const int wanted = pc_rendition_index(attribute);
    // An unknown place or a wrap may lead to an exact one at the same cell.
    for (const int arrival : {unknown, wrapped, exact}) {
      for (int r = 0; r < rendition_count; ++r) {
        const std::size_t here = cost[arrival][p][r];
        if (here >= unreachable) continue;
        // Write cell p.
        std::size_t write = here + 1;  // the glyph
        bool may_write = true;
        if (p == cell_count - 1) {
          write += 5;  // line wrap off first
          if (arrival != exact) write += absolute_move_size(p);
        } else if (arrival == unknown) {
          may_write = false;  // a move comes first (below)
        }
        if (may_write) {
          const auto land = [&](int to, std::size_t total) {
            if (p == cell_count - 1) {
              finish(total, unknown, 0);
            } else if (p % 80 == 79) {
              auto& slot = cost[wrapped][p + 1][to];
              slot = std::min(slot, total);
            } else {
              auto& slot = cost[exact][p + 1][to];
              slot = std::min(slot, total);
            }
          };
          if (!blank) {
            land(wanted, write + rendition_cost(r, wanted));
          } else {
            for (int other = 0; other < 32; ++other) {
              const int to = (other & 15) | ((wanted >> 4) & 7) << 4 | (other >> 4) << 7;
              land(to, write + rendition_cost(r, to));
            }
          }
        }
        // Or move: over a run of skippable cells, or from an unknown place.
        if (!skippable(p) && arrival != unknown) continue;
        int run_end = p;
        while (run_end < cell_count && skippable(run_end)) ++run_end;
        if (run_end == cell_count) {
          finish(here, static_cast<Arrival>(arrival), p);
          continue;
        }
        const int first = arrival == unknown ? p : std::max(p + 1, run_end - 9);
        for (int q = first; q <= run_end; ++q) {
          if (q == p && arrival != unknown) continue;
          const std::size_t move = arrival == exact ? move_size(p, q) : absolute_move_size(q);
          auto& slot = cost[exact][q][r];
          slot = std::min(slot, here + move);
        }
      }
    }
  }
  return best;
}

}  // namespace

std::size_t cheapest_pc_ansi_paint_size(const Cells& cells, int row, int column) {
  const int cursor = (row - 1) * 80 + (column - 1);
  std::size_t best = unreachable;
  for (int background = 0; background < 8; ++background) {
    // Hide the cursor, line wrap on, the erase in that background.
    const std::size_t erase = 6 + 5 + (background == 0 ? 4 : 7) + 4;
    best = std::min(best, erase + paint_after_erase(cells, background, cursor));
  }
  return best + 6;  // the cursor shown
}

}  // namespace qevnet::bench
