#pragma once
// Two ways a careful hand-written program would paint a screen of cells on
// an ANSI terminal, as yardsticks for the renderer's first paint. Neither
// places or shows the cursor afterwards.
#include <string>

#include "bench/test_forms.h"
#include "codec/terminal_profile.h"

namespace qevnet::bench {

// From the top left, every cell in order with autowrap, a rendition change
// only where the attribute changes.
std::string every_cell_stream(const Cells& cells, codec::Charset charset);

// Erase the screen in black, then send only the cells that do not show a
// blank on black, crossing each blank run by the cheaper of a cursor move
// and the blanks themselves.
std::string jump_over_blanks_stream(const Cells& cells, codec::Charset charset);

}  // namespace qevnet::bench
