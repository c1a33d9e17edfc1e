#pragma once
// Code page 437: the glyph of every byte 0..255 as a Unicode code point,
// and the way back from a typed or written character to its byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qevnet::platform {

// The Unicode code point of the glyph that byte `byte` shows (0x00 blank,
// 0x01 U+263A, ..., 0x7F U+2302, ..., 0xFF U+00A0).
char32_t cp437_glyph(std::uint8_t byte);

// The byte whose glyph is `code_point`, if code page 437 has one. ASCII 0x20
// to 0x7E map to themselves; the control-range glyphs map back to 0x01..0x1F.
std::optional<std::uint8_t> cp437_byte(char32_t code_point);

// Appends the UTF-8 form of `code_point`.
void append_utf8(std::string& out, char32_t code_point);

// Decodes UTF-8 text into code page 437 bytes; nothing when the text is not
// valid UTF-8 or holds a character without a byte.
std::optional<std::string> utf8_to_cp437(std::string_view utf8);

}  // namespace qevnet::platform
