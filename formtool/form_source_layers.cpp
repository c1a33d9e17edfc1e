#include "formtool/form_source_layers.h"

namespace qevnet::formtool {

std::string_view section_header(Layer layer) {
  switch (layer) {
    case Layer::characters: return "[characters]";
    case Layer::foreground: return "[foreground]";
    case Layer::background: return "[background]";
  }
  return "";
}

std::optional<Layer> layer_of_header(std::string_view line) {
  for (const Layer layer : layers_in_order) {
    if (line == section_header(layer)) return layer;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> colour_digit_value(char32_t character) {
  if (character >= U'0' && character <= U'9') return static_cast<std::uint8_t>(character - U'0');
  if (character >= U'A' && character <= U'F')
    return static_cast<std::uint8_t>(character - U'A' + 10);
  if (character >= U'a' && character <= U'f')
    return static_cast<std::uint8_t>(character - U'a' + 10);
  return std::nullopt;
}

char colour_digit(std::uint8_t value) { return "0123456789ABCDEF"[value & 0x0F]; }

}  // namespace qevnet::formtool
