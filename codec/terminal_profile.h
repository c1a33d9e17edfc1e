#pragma once
// What the terminal expects, decided once for the whole run: which bytes
// show which glyphs, how colours, bright foregrounds and blink are asked
// for, whether cursor shapes and escape sequences exist at all, and what
// its keys mean. The renderer, the SGR code, plain lines and the key
// decoder read only this. Worked out from what the environment says;
// nothing is asked of the terminal.
#include <optional>
#include <string>

namespace qevnet::codec {

enum class Charset { utf8, cp437 };  // what bytes the terminal expects
// ansi16: 30-37 and 90-97; truecolor: the VGA palette as 24-bit colour;
// pc_ansi: the PC ANSI terminals' eight colours 30-37 (see bright_as_bold).
enum class ColourDepth { ansi16, truecolor, pc_ansi };

struct TerminalProfile {
  Charset charset = Charset::utf8;
  ColourDepth colours = ColourDepth::ansi16;
  // Bright foregrounds as bold (SGR 1), which only a reset leaves: the PC
  // ANSI terminals know neither 90-97 nor always 22.
  bool bright_as_bold = false;
  // Blink is left by SGR 25; without, only a reset leaves it.
  bool blink_off = true;
  // A reset (SGR 0) draws light grey on black, the PC's own colours; without,
  // the terminal's defaults, which may be anything (a light theme).
  bool reset_grey_on_black = false;
  bool cursor_shapes = true;      // CSI n SP q: the insert cursor as a block
  bool escape_sequences = true;   // false: nothing but glyphs, CR, LF, BS and BEL
  bool backspace_moves = true;    // BS moves the cursor left without erasing
  bool pc_ansi_keys = false;      // 0x7F is Delete, ESC O keys follow the PC ANSI table
  bool operator==(const TerminalProfile&) const = default;
};

// Everything the profile is chosen from, as the caller found it (empty
// when unset). Plain values, so that a new source is one more field.
struct TerminalFacts {
  std::string term{};       // TERM
  std::string colorterm{};  // COLORTERM
  std::string lc_all{};     // LC_ALL, LC_CTYPE, LANG: the locale's character set
  std::string lc_ctype{};
  std::string lang{};
  bool door = false;        // a bulletin board's caller: a PC ANSI terminal whatever TERM says
  std::optional<Charset> charset{};  // what the user says the terminal takes, over all else
};

// The PC ANSI terminals of bulletin board callers: raw code page 437,
// their keys and colours, and nothing they do not know.
TerminalProfile pc_ansi_profile();

// Pure: the profile for these facts.
//
// - A PC ANSI terminal (pc_ansi_profile) for a door, and when TERM names
//   one: ansi, pcansi, ansi.sys, ansi-bbs, pc3, cons25, scoansi or
//   syncterm, alone or with a "-variant" suffix (pcansi-25, scoansi-new,
//   syncterm-256color), in any letter case. Not the generic ANSI X3.64
//   building blocks (ansi-generic, ansi-mini, ansi-mr, ansi-mtabs), nor
//   names that merely start alike (cons25l1 is Latin-1, ansiterm is
//   something else). COLORTERM and the locale change nothing then.
// - Otherwise raw code page 437 (keys as usual) when the effective locale,
//   the first set of LC_ALL, LC_CTYPE and LANG, has the character set
//   IBM437, CP437 or 437 (the part after '.' and before '@', in any case,
//   '-' and '_' ignored); UTF-8 otherwise, also for no locale or "C".
//   Truecolor when COLORTERM is "truecolor" or "24bit", 16 colours otherwise.
// - TERM=dumb: no escape sequence at all, and BS does not move the cursor.
// - A character set given (--charset) stands, whatever else was found.
TerminalProfile choose_terminal_profile(const TerminalFacts& facts);

}  // namespace qevnet::codec
