#include "formtool/form_tool_help.h"

namespace qevnet::formtool {

std::string_view form_tool_help() {
  return R"(Usage: qevnet-form build SOURCE OUTPUT.DAT
       qevnet-form extract INPUT.DAT SOURCE
       qevnet-form --help

  build    turn a form source (UTF-8 text) into a full-screen form image
  extract  turn a full-screen form image back into a form source

The output is replaced only when the whole input is good. Otherwise nothing
is written, standard error says why (for a source: at which line and column,
both counted from 1), and the exit status is 1; it is 2 for a wrong command.

Form image: the header FD 00 B8 00 00 A0 0F (segment B800, offset 0, length
4000), then 25 rows of 80 cells, each a code page 437 character byte and an
attribute byte (bits 0-3 foreground, 4-6 background, 7 blink). extract takes
nothing else: another header or another length is refused.

Form source: UTF-8 text with three sections in this order, each a header line
followed by exactly 25 lines (rows) of exactly 80 characters (cells):
  [characters]  the code page 437 glyph of each cell's byte. Byte 00 is U+2400
                (SYMBOL FOR NULL), as its glyph is blank like the space, which
                is byte 20; byte FF is the no-break space U+00A0.
  [foreground]  one hex digit per cell: 0 black, 1 blue, 2 green, 3 cyan,
                4 red, 5 magenta, 6 brown, 7 light grey, 8 dark grey,
                9 light blue, A light green, B light cyan, C light red,
                D light magenta, E yellow, F white.
  [background]  one hex digit per cell: 0-7 the colours above, 8-F the same
                colour (digit - 8) blinking. The attribute byte in hex is the
                background digit followed by the foreground digit.
Blank lines and lines starting with # may stand before a section header and
after the last section, never among the rows. Lines end in LF or CR LF.
Digits may be lower case. extract writes the canonical source (a legend
comment, the sections separated by blank lines), which builds back into the
identical image.
)";
}

}  // namespace qevnet::formtool
