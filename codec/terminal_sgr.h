#pragma once
// Cell attributes as SGR (select graphic rendition) sequences. Colours are
// always explicit, never the terminal's default: attribute 0x07 must be light
// grey on black on a light-themed terminal too.
#include <cstdint>
#include <optional>
#include <string>

#include "base/screen_geometry.h"
#include "codec/terminal_profile.h"

namespace qevnet::codec {

// What the terminal's rendition is known to be.
struct SgrState {
  bool known = false;                      // false: anything may be in effect (bold, reverse...)
  std::optional<std::uint8_t> foreground;  // 0..15, attribute bit order; none: default or unknown
  std::optional<std::uint8_t> background;  // 0..7
  bool blink = false;
  bool bold = false;                       // SGR 1 is on (the PC ANSI bright foreground)
};

// The 16 text colours as 0xRRGGBB, by attribute colour number (bit 0 blue,
// bit 1 green, bit 2 red, bit 3 bright). Colour 6 is brown, not dark yellow.
std::uint32_t vga_rgb(std::uint8_t colour);

// The SGR parameter that selects a colour: "30".."37" and "90".."97" for a
// foreground, "40".."47" for a background with 16 colours (red and blue
// swap places between the two bit orders), "38;2;r;g;b" or "48;2;r;g;b"
// with truecolor; with the PC ANSI convention "30".."37" alone, the bright
// bit being SGR 1.
std::string foreground_parameter(std::uint8_t colour, ColourDepth depth);
std::string background_parameter(std::uint8_t colour, ColourDepth depth);

// Whether the terminal draws a cell of `attribute` (bits 0-3 foreground,
// 4-6 background, 7 blink) right as it is: for a blank glyph only the
// background matters.
inline bool rendition_fits(const SgrState& state, std::uint8_t attribute, bool blank) {
  return state.known && state.background == base::background_of(attribute) &&
         (blank || (state.foreground == base::foreground_of(attribute) && state.blink == base::blinks(attribute)));
}

// Appends the shortest SGR sequence that lets the terminal draw a cell of
// `attribute` and updates `state`. Appends nothing when the rendition is
// already right.
void append_changed_sgr(std::string& out, SgrState& state, std::uint8_t attribute, bool blank,
                        const TerminalProfile& profile);
inline void append_sgr(std::string& out, SgrState& state, std::uint8_t attribute, bool blank,
                       const TerminalProfile& profile) {
  if (!rendition_fits(state, attribute, blank)) append_changed_sgr(out, state, attribute, blank, profile);
}

}  // namespace qevnet::codec
