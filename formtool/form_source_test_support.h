#pragma once
// Images and source texts shared by the form source and command tests.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formtool/screen_cells.h"

namespace qevnet::formtool::testing_support {

inline ScreenCells random_cells(std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 255);
  ScreenCells cells;
  for (auto& cell_byte : cells) cell_byte = static_cast<std::uint8_t>(byte(random));
  return cells;
}

// Every byte value at least once as a character and as an attribute.
inline ScreenCells every_byte_cells() {
  ScreenCells cells;
  for (std::size_t i = 0; i < cells.size(); ++i)
    cells[i] = static_cast<std::uint8_t>(i / 2 + i % 2 * 37);
  return cells;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + '\n';
  return text;
}

// The 1-based number of the first line that equals `wanted`, 0 if none does.
inline int line_number_of(const std::vector<std::string>& lines, const std::string& wanted) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == wanted) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace qevnet::formtool::testing_support
