#pragma once
// Where Ctrl+Left and Ctrl+Right go. Only ASCII letters and digits make
// words; every other byte, code page 437 letters included, separates them.
#include <cstdint>
#include <span>

namespace qevnet::console {

bool is_word_byte(std::uint8_t byte);
// The first word byte after `cursor` that follows a separator, or the end.
int next_word_start(std::span<const std::uint8_t> text, int cursor);
// The first byte of the nearest word before `cursor`, or 0 when there is none.
int previous_word_start(std::span<const std::uint8_t> text, int cursor);

}  // namespace qevnet::console
