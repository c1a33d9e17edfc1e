#pragma once
// Cell bytes as they are sent to the terminal: every byte shows its code page
// 437 glyph, and none reaches the terminal as a control byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/terminal_profile.h"

namespace qevnet::codec {

// 0x00, 0x20 and 0xFF all show an empty cell.
constexpr bool is_blank_glyph(std::uint8_t byte) {
  return byte == 0x00 || byte == 0x20 || byte == 0xFF;
}

// Whether the cell is sent as a plain blank. A terminal that takes raw code
// page 437 has its own glyph for 0xFF (a no-break space), so that byte goes
// to it as itself; over telnet it is then doubled.
constexpr bool sent_as_blank(std::uint8_t byte, Charset charset) {
  return is_blank_glyph(byte) && !(byte == 0xFF && charset == Charset::cp437);
}

// The byte sent for `byte` to a terminal that takes raw code page 437. The
// control range 0x01..0x1F and 0x7F would be acted on rather than drawn, so
// those glyphs go as a printable look-alike; byte 0x00 goes as 0x20; every
// other byte goes as itself. The result is never below 0x20 and never 0x7F.
// A table, by byte: a full paint asks for every cell's.
extern const std::array<std::uint8_t, 256> raw_cp437_bytes;
inline std::uint8_t raw_cp437_byte(std::uint8_t byte) { return raw_cp437_bytes[byte]; }

// The glyph byte that the terminal ends up showing: two cell bytes with the
// same display byte look the same. Blanks are 0x20; with raw code page 437
// the look-alikes of raw_cp437_byte.
inline std::uint8_t display_byte(std::uint8_t byte, Charset charset) {
  if (sent_as_blank(byte, charset)) return 0x20;
  return charset == Charset::cp437 ? raw_cp437_byte(byte) : byte;
}

// Appends the UTF-8 form of the glyph of a display byte.
void append_utf8_glyph(std::string& out, std::uint8_t display);

// Appends what the terminal is sent for the glyph of a display byte: UTF-8,
// or the raw byte.
inline void append_glyph(std::string& out, std::uint8_t display, Charset charset) {
  if (charset == Charset::cp437) {
    out += static_cast<char>(raw_cp437_byte(display));
  } else {
    append_utf8_glyph(out, display);
  }
}

// How many bytes append_glyph appends.
int glyph_size(std::uint8_t display, Charset charset);

// The same bytes as append_glyph, written to `out`, which has room for
// max_glyph_size; how many they are. For a few bytes made on the spot.
constexpr std::size_t max_glyph_size = 4;
std::size_t put_utf8_glyph(char* out, std::uint8_t display);
inline std::size_t put_glyph(char* out, std::uint8_t display, Charset charset) {
  if (charset != Charset::cp437) return put_utf8_glyph(out, display);
  *out = static_cast<char>(raw_cp437_byte(display));
  return 1;
}

}  // namespace qevnet::codec
