#pragma once
// Ways a careful hand-written program would paint a screen of cells on an
// ANSI terminal, as yardsticks for the renderer's first paint.
#include <cstddef>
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
// Neither of these two places or shows the cursor afterwards.
std::string jump_over_blanks_stream(const Cells& cells, codec::Charset charset);

// The length of the cheapest stream that shows `cells` on an 80x25 PC ANSI
// terminal of unknown content (raw code page 437; renditions 0, 1 for the
// bright foregrounds, 5, 30-37 and 40-47; a reset being light grey on
// black) and leaves the cursor shown at (row, column): the cursor hidden,
// line wrap on, an erase in the best background, then every cell in order
// that does not show a blank of it, each rendition set by the cheaper of a
// change and a reset (a blank may take any foreground), each run of blanks
// crossed by a move or sent again, the next row reached by wrapping, line
// wrap off for the bottom-right cell; then the cursor moved and shown.
// Found by dynamic programming over (cell, rendition, how the cursor got
// there), so no stream made of those pieces is shorter.
std::size_t cheapest_pc_ansi_paint_size(const Cells& cells, int row, int column);

}  // namespace qevnet::bench
