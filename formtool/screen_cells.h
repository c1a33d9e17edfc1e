#pragma once
// The 80x25 text screen as the form image holds it: 2000 cells in row-major
// order from the top left, each a code page 437 character byte followed by
// its attribute byte (bits 0-3 foreground, 4-6 background, 7 blink).
#include <array>
#include <cstddef>
#include <cstdint>

namespace qevnet::formtool {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;
inline constexpr std::size_t screen_bytes = 2 * screen_rows * screen_columns;

using ScreenCells = std::array<std::uint8_t, screen_bytes>;

// Byte indexes of the cell at `row` and `column`, both counted from 0.
constexpr std::size_t character_index(int row, int column) {
  return 2 * static_cast<std::size_t>(row * screen_columns + column);
}
constexpr std::size_t attribute_index(int row, int column) {
  return character_index(row, column) + 1;
}

}  // namespace qevnet::formtool
