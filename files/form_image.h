#pragma once
// The form image file: a 7-byte header naming a real-mode address, then the
// data bytes that are copied straight into the text screen's cell memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text_screen.h"

namespace qevnet::files {

inline constexpr std::size_t form_header_size = 7;

// The header as read: all fields little-endian, the marker never examined.
struct FormImageHeader {
  std::uint8_t marker = 0;  // 0xFD in files of this format
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::uint16_t length = 0;  // data bytes that follow the header
};

FormImageHeader parse_form_header(const std::array<std::uint8_t, form_header_size>& bytes);

// The part of the data that lands in the cell memory (real-mode addresses
// 0xB8000 to 0xB8F9F): data bytes first_data .. first_data + count go to
// the cells from first_cell_byte on. Bytes outside it are never visible
// and are dropped.
struct CellSpan {
  std::size_t first_data = 0;
  std::size_t first_cell_byte = 0;
  std::size_t count = 0;
};
CellSpan cells_in_reach(const FormImageHeader& header);

// Loads the named form image into `cells`; raises a RunTimeError on failure.
// Nothing but the cells changes: not the cursor, not the text attribute.
void load_form_image(console::CellMemory& cells, std::string_view name);

}  // namespace qevnet::files
