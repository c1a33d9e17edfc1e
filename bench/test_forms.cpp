/*
 * Builds and stores 80 by 25 text screens as byte pairs, character first and attribute second, row
 * after row. Both built forms go through the same Cells layout that write_form_image saves behind
 * a 7-byte header and read_form_image maps back, so a written form reads back unchanged. The
 * bordered form is painted in layers with put, where later calls overwrite earlier ones.
 */
#include "bench/test_forms.h"

#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace qevnet::bench {
namespace {

// Row and column count from 1, and row 25, column 80 lands at byte 3998, the last cell. There is
// no clipping: text running past column 80 goes on in the next row, and callers must end within
// the screen.
void put(Cells& cells, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    const std::size_t at = static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2);
    cells[at] = static_cast<std::uint8_t>(c);
    cells[at + 1] = attribute;
    ++column;
  }
}

}  // namespace

Cells blank_cells() {
  Cells cells{};
  for (std::size_t i = 0; i < cells.size(); i += 2) cells[i] = 0x20, cells[i + 1] = 0x07;
  return cells;
}

std::optional<Cells> read_form_image(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
  if (bytes.size() < 7) return std::nullopt;
  auto word = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
  };
  // The header's little-endian words are segment, offset and length. Segment B800 with offset 0
  // gives 0xB8000, the first cell.
  const std::size_t start = word(1) * 16 + word(3);
  const std::size_t length = word(5);
  Cells cells = blank_cells();
  // Stops at the shorter of the stated length and the file's data, so cells a short file lacks
  // stay blank.
  for (std::size_t k = 0; k < length && 7 + k < bytes.size(); ++k) {
    const std::size_t address = start + k;
    // Bytes addressed outside the 4000 cell bytes are skipped, which keeps the index in range.
    if (address >= 0xB8000 && address < 0xB8000 + cells.size()) {
      cells[address - 0xB8000] = static_cast<std::uint8_t>(bytes[7 + k]);
    }
  }
  return cells;
}

bool write_form_image(const std::string& path, const Cells& cells) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const char header[] = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\xA0', '\x0F'};
  file.write(header, sizeof header);
  file.write(reinterpret_cast<const char*>(cells.data()), static_cast<std::streamsize>(cells.size()));
  return static_cast<bool>(file);
}

Cells built_in_form() {
  Cells cells = blank_cells();
  put(cells, 1, 1, "\xC9" + std::string(78, '\xCD') + "\xBB", 0x1B);
  for (int row = 2; row <= 24; ++row) {
    // The fill covers the whole row, so the side borders must come after it.
    put(cells, row, 1, std::string(80, ' '), 0x17);
    put(cells, row, 1, "\xBA", 0x1B);
    put(cells, row, 80, "\xBA", 0x1B);
  }
  put(cells, 25, 1, "\xC8" + std::string(78, '\xCD') + "\xBC", 0x1B);
  put(cells, 1, 24, " \xAE Membership Application \xAF ", 0x1E);
  const char* labels[] = {"Handle", "Name", "City", "Phone", "E-mail", "Age", "Sysop?", "Groups", "Why us?"};
  for (int k = 1; k <= 9; ++k) {
    // Field 1 has its label on row 3 and its answer on row 4; field 9 ends on row 20, clear of the
    // help line.
    put(cells, 2 * k + 1, 3, std::string(labels[k - 1]) + ":", 0x1A);
    put(cells, 2 * k + 1, 14, "(answer below, then press Enter)", 0x13);
    put(cells, 2 * k + 2, 10, std::string(40, '\xB0'), 0x19);
  }
  put(cells, 22, 3, "Keys: \x1B \x1A move, Ins insert, Del delete, Ctrl+T key line", 0x17);
  put(cells, 24, 26, "PRESS ENTER AFTER EACH ANSWER", 0x9C);
  return cells;
}

Cells worst_case_form() {
  Cells cells{};
  static constexpr std::string_view glyphs =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
      "\xB0\xB1\xB2\xB3\xC4\xC5\xCD\xBA\xC9\xBB\xC8\xBC\xDB\xDC\xDF\x01\x02\x03\x04\x05\x06";
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const int at = (row * 80 + column) * 2;
      // One step right adds 1 to both colours; one step down adds 1 to the foreground and 2 to the
      // background. The background stays below 8, so attribute bit 7 is never set.
      const int foreground = (column + row) % 16;
      const int background = (column + 2 * row + 3) % 8;
      cells[at] = static_cast<std::uint8_t>(glyphs[(row * 80 + column) % glyphs.size()]);
      cells[at + 1] = static_cast<std::uint8_t>(foreground | (background << 4));
    }
  }
  return cells;
}

}  // namespace qevnet::bench
