#include "formtool/utf8_decoder.h"

#include <cstdint>

namespace qevnet::formtool {
namespace {

struct LeadByte {
  int continuation_bytes;
  char32_t value_bits;
  char32_t smallest;  // anything below is an overlong form
};

std::optional<LeadByte> read_lead_byte(std::uint8_t lead) {
  if (lead < 0x80) return LeadByte{0, lead, 0};
  if ((lead & 0xE0) == 0xC0) return LeadByte{1, lead & 0x1Fu, 0x80};
  if ((lead & 0xF0) == 0xE0) return LeadByte{2, lead & 0x0Fu, 0x800};
  if ((lead & 0xF8) == 0xF0) return LeadByte{3, lead & 0x07u, 0x10000};
  return std::nullopt;
}

bool is_scalar_value(char32_t value) {
  return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

}  // namespace

std::optional<char32_t> decode_utf8_character(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto lead = read_lead_byte(static_cast<std::uint8_t>(text[pos]));
  if (!lead) return std::nullopt;
  const std::size_t length = 1 + static_cast<std::size_t>(lead->continuation_bytes);
  if (text.size() - pos < length) return std::nullopt;
  char32_t value = lead->value_bits;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3Fu);
  }
  if (value < lead->smallest || !is_scalar_value(value)) return std::nullopt;
  pos += length;
  return value;
}

}  // namespace qevnet::formtool
