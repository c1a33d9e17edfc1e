#pragma once
// Strict UTF-8 decoding one character at a time, so that a form source can
// say at which column it stops being valid.
#include <cstddef>
#include <optional>
#include <string_view>

namespace qevnet::formtool {

// Decodes the character that starts at `pos` and moves `pos` past it.
// Nothing (and `pos` unchanged) for a sequence that is not valid UTF-8:
// a stray continuation byte, a truncated sequence, an overlong form, a
// surrogate or a code point beyond U+10FFFF.
std::optional<char32_t> decode_utf8_character(std::string_view text, std::size_t& pos);

}  // namespace qevnet::formtool
