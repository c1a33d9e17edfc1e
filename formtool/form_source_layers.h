#pragma once
// The three layers of a form source and how each one stores a cell.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qevnet::formtool {

enum class Layer { characters, foreground, background };

inline constexpr std::array<Layer, 3> layers_in_order = {Layer::characters, Layer::foreground,
                                                         Layer::background};

// "[characters]", "[foreground]", "[background]".
std::string_view section_header(Layer layer);

// The layer whose header `line` is, if any.
std::optional<Layer> layer_of_header(std::string_view line);

// The value of a colour digit 0-9, A-F or a-f.
std::optional<std::uint8_t> colour_digit_value(char32_t character);

// The upper-case digit for a value 0-15.
char colour_digit(std::uint8_t value);

}  // namespace qevnet::formtool
