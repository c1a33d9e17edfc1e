#pragma once
// The forms the benchmarks paint: read from a form image file, a built-in
// coloured form shaped like the real one, and a worst case for a painter.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qevnet::bench {

using Cells = std::array<std::uint8_t, 4000>;

// 2000 blanks in light grey on black, as after clearing the screen.
Cells blank_cells();
// The cells that a form image file puts on a cleared screen: the data bytes
// land at the header's offset within the cell memory. Nothing when the file
// cannot be read or is shorter than its header.
std::optional<Cells> read_form_image(const std::string& path);
// Writes a full-screen form image (header FD 00 B8 00 00 A0 0F, then the cells).
bool write_form_image(const std::string& path, const Cells& cells);

// A bordered form with a title, nine labelled fields at row 2k+2, column 10,
// help lines and a blinking notice.
Cells built_in_form();
// Every cell shows a glyph in a foreground and background that both differ
// from its neighbours' to the left, right, above and below.
Cells worst_case_form();

}  // namespace qevnet::bench
