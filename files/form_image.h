#pragma once
// The form image file: a 7-byte header naming a real-mode address, then the
// data bytes that are copied straight into the text screen's cell memory.
#include <string_view>

#include "console/text_screen.h"

namespace qevnet::files {

// Loads the named form image into `cells`; raises a RunTimeError on failure.
void load_form_image(console::CellMemory& cells, std::string_view name);

}  // namespace qevnet::files
