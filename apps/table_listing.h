#pragma once
// The applications for a person to read: each a heading line (its number,
// how its run ended, when, on which node and for whom, and where it starts
// in the file), then one line per answer given, its column name and the
// answer. With a width, every line is cut to it (an ellipsis marks the
// cut), so that nothing wraps on the terminal.
#include <cstddef>
#include <optional>
#include <string>

#include "apps/listing.h"

namespace qevnet::apps {

std::string table_listing(const Listing& listing, std::optional<std::size_t> width);

// `text` (UTF-8) cut to `width` characters, the last one an ellipsis when
// anything was cut.
std::string cut_to_width(const std::string& text, std::size_t width);

}  // namespace qevnet::apps
