#include "formfill/field_prompt.h"

#include <algorithm>
#include <cstdint>

#include "codec/terminal_glyphs.h"

namespace qevnet::formfill {
namespace {

// What frames a form rather than says something: box drawing, the shades
// and the block elements.
bool is_frame_glyph(std::uint8_t byte) { return (byte >= 0xB0 && byte <= 0xDF); }

}  // namespace

std::string row_text(const base::CellMemory& cells, int row, int first_column, int last_column) {
  std::string text;
  bool gap = false;
  for (int column = std::max(first_column, 1); column <= std::min(last_column, base::screen_columns); ++column) {
    const std::uint8_t byte = cells[static_cast<std::size_t>(base::cell_offset(row, column))];
    if (codec::is_blank_glyph(byte) || is_frame_glyph(byte)) {
      gap = !text.empty();
      continue;
    }
    if (gap) text += ' ';
    gap = false;
    text += static_cast<char>(byte);
  }
  return text;
}

std::string field_label(const base::CellMemory& cells, std::span<const FieldPosition> fields, std::size_t index) {
  const FieldPosition field = fields[index];
  const std::string label = row_text(cells, field.row, 1, field.column - 1);
  return label.empty() ? "Answer " + std::to_string(index + 1) : label;
}

std::string field_prompt(const base::CellMemory& cells, std::span<const FieldPosition> fields, std::size_t index) {
  const FieldPosition field = fields[index];
  // The row below is a hint unless another field stands on it.
  const int below = field.row + 1;
  const bool below_is_a_field =
      std::any_of(fields.begin(), fields.end(), [below](const FieldPosition& other) { return other.row == below; });
  const std::string hint =
      below <= base::screen_rows && !below_is_a_field ? row_text(cells, below, 1, base::screen_columns) : "";
  std::string prompt = field_label(cells, fields, index);
  if (!hint.empty()) prompt += " (" + hint + ")";
  // A label that ends in its own punctuation keeps it.
  if (!prompt.empty() && (prompt.back() == ':' || prompt.back() == '?')) return prompt + " ";
  return prompt + ": ";
}

}  // namespace qevnet::formfill
