#include "codec/terminal_glyphs.h"

#include <algorithm>
#include <array>

#include "base/cp437.h"
#include "base/utf8.h"

namespace qevnet::codec {
namespace {

// Printable stand-ins for the glyphs of the control range, for terminals that
// take raw code page 437: the nearest shape among the bytes that are safe.
constexpr std::array<std::uint8_t, 32> control_range_look_alikes = {
    0x20,  // 0x00 blank        -> space
    'O',   // 0x01 ☺ white face -> O
    0xE9,  // 0x02 ☻ black face -> Θ
    'v',   // 0x03 ♥            -> v
    0xFE,  // 0x04 ♦            -> ■
    '&',   // 0x05 ♣            -> &
    '^',   // 0x06 ♠            -> ^
    0xF9,  // 0x07 •            -> ∙
    0xDB,  // 0x08 ◘            -> █
    'o',   // 0x09 ○            -> o
    0xDB,  // 0x0A ◙            -> █
    0xEB,  // 0x0B ♂            -> δ
    '+',   // 0x0C ♀            -> +
    'd',   // 0x0D ♪            -> d
    'd',   // 0x0E ♫            -> d
    '*',   // 0x0F ☼            -> *
    '>',   // 0x10 ►            -> >
    '<',   // 0x11 ◄            -> <
    0xB3,  // 0x12 ↕            -> │
    '!',   // 0x13 ‼            -> !
    'P',   // 0x14 ¶            -> P
    'S',   // 0x15 §            -> S
    0xDC,  // 0x16 ▬            -> ▄
    0xC1,  // 0x17 ↨            -> ┴
    '^',   // 0x18 ↑            -> ^
    'v',   // 0x19 ↓            -> v
    '>',   // 0x1A →            -> >
    '<',   // 0x1B ←            -> <
    0xC0,  // 0x1C ∟            -> └
    0xC4,  // 0x1D ↔            -> ─
    '^',   // 0x1E ▲            -> ^
    'v',   // 0x1F ▼            -> v
};
constexpr std::uint8_t house_look_alike = 0xEF;  // 0x7F ⌂ -> ∩

constexpr std::array<std::uint8_t, 256> raw_cp437_table() {
  std::array<std::uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) table[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(byte);
  for (std::size_t byte = 0; byte < control_range_look_alikes.size(); ++byte) table[byte] = control_range_look_alikes[byte];
  table[0x7F] = house_look_alike;
  return table;
}

}  // namespace

constinit const std::array<std::uint8_t, 256> raw_cp437_bytes = raw_cp437_table();

void append_utf8_glyph(std::string& out, std::uint8_t display) { base::append_utf8(out, base::cp437_glyph(display)); }

std::size_t put_utf8_glyph(char* out, std::uint8_t display) {
  std::string bytes;
  append_utf8_glyph(bytes, display);
  std::copy(bytes.begin(), bytes.end(), out);
  return bytes.size();
}

int glyph_size(std::uint8_t display, Charset charset) {
  if (charset == Charset::cp437) return 1;
  return base::utf8_length(base::cp437_glyph(display));
}

}  // namespace qevnet::codec
