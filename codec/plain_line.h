#pragma once
// A line of text on a terminal that takes no escape sequence at all (a
// dumb terminal, a caller without ANSI, a screen reader): the bytes that
// bring it from what it shows to a new text with the cursor somewhere in
// it. It sends glyphs, BS, CR and LF, nothing else. Pure: no I/O.
#include <string>
#include <string_view>

#include "codec/terminal_profile.h"

namespace qevnet::codec {

// The bytes for code page 437 text on such a terminal: each byte as its
// glyph (UTF-8, or a printable code page 437 byte), never a control byte.
std::string plain_glyphs(std::string_view text, Charset charset);

class PlainLine {
 public:
  // The profile's character set, and whether BS moves the cursor left over
  // what it shows without erasing (every terminal but the dumbest); without,
  // only the end of the line can change and the cursor stays there.
  explicit PlainLine(const TerminalProfile& profile);

  // Starts a line: the prompt (code page 437).
  std::string begin(std::string_view prompt);
  // From what the line shows to `text` (code page 437) with the cursor
  // before text[cursor].
  std::string update(std::string_view text, int cursor);
  // Ends the line: CR LF.
  std::string end();
  bool cursor_moves() const { return cursor_moves_; }
  Charset charset() const { return charset_; }

 private:
  Charset charset_;
  bool cursor_moves_;
  std::string shown_;  // the text shown after the prompt
  int cursor_ = 0;     // where the terminal's cursor stands in it
};

}  // namespace qevnet::codec
