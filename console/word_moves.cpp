/*
 * Finds word boundaries for cursor moves by two scans each way that stop at the text's ends, so in
 * "ab cd" a cursor at 0 goes to 3 and one at 5 goes back to 3.
 */
#include "console/word_moves.h"

namespace qevnet::console {

bool is_word_byte(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
}

int next_word_start(std::span<const std::uint8_t> text, int cursor) {
  const int length = static_cast<int>(text.size());
  int p = cursor;
  while (p < length && is_word_byte(text[p])) ++p;
  while (p < length && !is_word_byte(text[p])) ++p;
  return p;
}

int previous_word_start(std::span<const std::uint8_t> text, int cursor) {
  int p = cursor;
  while (p > 0 && !is_word_byte(text[p - 1])) --p;
  while (p > 0 && is_word_byte(text[p - 1])) --p;
  return p;
}

}  // namespace qevnet::console
