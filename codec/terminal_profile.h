#pragma once
// What the terminal expects: which bytes show which glyphs, how many colours
// it has, and whether its keys follow the PC ANSI conventions. Worked out
// from the environment alone; nothing is asked of the terminal.
#include <string_view>

namespace qevnet::codec {

enum class Charset { utf8, cp437 };  // what bytes the terminal expects
// ansi16: 30-37 and 90-97; truecolor: the VGA palette as 24-bit colour;
// pc_ansi: the PC ANSI terminals' convention, 30-37 with bold (SGR 1) for
// the bright foregrounds, left only by a reset, as those terminals know
// neither 90-97 nor always 22 and 25.
enum class ColourDepth { ansi16, truecolor, pc_ansi };

struct TerminalProfile {
  Charset charset = Charset::utf8;
  ColourDepth colours = ColourDepth::ansi16;
  bool pc_ansi_keys = false;  // 0x7F is Delete, ESC O keys follow the PC ANSI table,
                              // and only the PC ANSI terminals' sequences are sent
};

// Pure: from the values of TERM, COLORTERM, LC_ALL, LC_CTYPE, LANG (empty when unset).
//
// - Raw code page 437 with PC ANSI keys and colours when TERM names a PC ANSI terminal:
//   ansi, pcansi, ansi.sys, ansi-bbs, pc3, cons25, scoansi or syncterm, alone
//   or with a "-variant" suffix (pcansi-25, scoansi-new, syncterm-256color),
//   in any letter case. Not the generic ANSI X3.64 building blocks
//   (ansi-generic, ansi-mini, ansi-mr, ansi-mtabs), nor names that merely
//   start alike (cons25l1 is Latin-1, ansiterm is something else).
// - Raw code page 437 (keys as usual) when the effective locale, the first
//   set of LC_ALL, LC_CTYPE and LANG, has the character set IBM437, CP437 or
//   437 (the part after '.' and before '@', in any case, '-' and '_' ignored).
// - UTF-8 otherwise, also when no locale is set or it is "C".
// - Truecolor when COLORTERM is "truecolor" or "24bit", 16 colours otherwise
//   (the PC ANSI convention for a PC ANSI terminal).
TerminalProfile detect_terminal_profile(std::string_view term, std::string_view colorterm,
                                        std::string_view lc_all, std::string_view lc_ctype,
                                        std::string_view lang);

// The same from the process environment (getenv).
TerminalProfile detect_terminal_profile_from_environment();

}  // namespace qevnet::codec
