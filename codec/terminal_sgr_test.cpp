/*
 * Checks the SGR text the codec sends for cell attributes, at three levels. A table fixes the
 * parameter for each single colour, a list of hand-written cases fixes whole sequences with the
 * state left behind, and a sweep compares append_sgr byte for byte with a second, string-based
 * implementation in plain_way. The last two also call append_sgr again with the updated state and
 * expect no output, which ties the recorded state to what was sent. Parameter order matters
 * throughout: reset, blink, bold, foreground, background.
 */
#include "codec/terminal_sgr.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/terminal_profile.h"

namespace qevnet::codec {
namespace {

// Expected parameter text for one attribute colour. The background is null for 8..15, because an
// attribute has only three background bits. The truecolor text leaves out the selector, so one
// entry serves both "38;2;" and "48;2;".
struct ColourCase {
  std::uint8_t colour;
  const char* ansi16_foreground;
  const char* ansi16_background;  // colours 0..7 only
  const char* truecolor;          // r;g;b
};

// Attribute colours: bit 0 blue, bit 1 green, bit 2 red, bit 3 bright.
const ColourCase colour_cases[] = {
    {0x0, "30", "40", "0;0;0"},       {0x1, "34", "44", "0;0;170"},
    {0x2, "32", "42", "0;170;0"},     {0x3, "36", "46", "0;170;170"},
    {0x4, "31", "41", "170;0;0"},     {0x5, "35", "45", "170;0;170"},
    {0x6, "33", "43", "170;85;0"},    {0x7, "37", "47", "170;170;170"},
    {0x8, "90", nullptr, "85;85;85"}, {0x9, "94", nullptr, "85;85;255"},
    {0xA, "92", nullptr, "85;255;85"}, {0xB, "96", nullptr, "85;255;255"},
    {0xC, "91", nullptr, "255;85;85"}, {0xD, "95", nullptr, "255;85;255"},
    {0xE, "93", nullptr, "255;255;85"}, {0xF, "97", nullptr, "255;255;255"},
};

TEST(ColourParameters, AllSixteenForegroundsAndEightBackgrounds) {
  for (const auto& c : colour_cases) {
    SCOPED_TRACE(int(c.colour));
    EXPECT_EQ(foreground_parameter(c.colour, ColourDepth::ansi16), c.ansi16_foreground);
    EXPECT_EQ(foreground_parameter(c.colour, ColourDepth::truecolor),
              std::string("38;2;") + c.truecolor);
    // PC ANSI drops the bright bit from the parameter: 0xC gives the same "31" as 0x4, and the
    // brightness has to come from a separate SGR 1.
    EXPECT_EQ(foreground_parameter(c.colour, ColourDepth::pc_ansi),
              foreground_parameter(c.colour & 7, ColourDepth::ansi16));
    // The null check must come first, since comparing a std::string with a null char pointer is
    // undefined.
    if (c.ansi16_background) {
      EXPECT_EQ(background_parameter(c.colour, ColourDepth::ansi16), c.ansi16_background);
      EXPECT_EQ(background_parameter(c.colour, ColourDepth::truecolor),
                std::string("48;2;") + c.truecolor);
    }
  }
  EXPECT_EQ(vga_rgb(6), 0xAA5500u);  // brown, not dark yellow
}

TEST(AppendSgr, ChoosesTheShortestSequence) {
  const SgrState unknown;
  // The initialisers follow SgrState's member order: known, foreground, background, blink, bold.
  // Where the last is left out, bold stays false, so reordering those members would silently
  // change these states.
  const SgrState grey_on_black{true, 0x7, 0x0, false};
  const SgrState blinking_red_on_blue{true, 0x4, 0x1, true};
  // Known, yet without colours: blink and bold are certainly off, but neither colour matches any
  // attribute, so a visible cell must set both.
  const SgrState after_reset{true, std::nullopt, std::nullopt, false};
  const SgrState pc_bright_white{true, 0xF, 0x0, false, true};
  // The expected texts rely on the defaults of TerminalProfile: 16 colours, blink_off set, and
  // neither bright_as_bold nor reset_grey_on_black. Changing a default breaks cases here, for
  // example "25" for ending blink or "0;37;40" from an unknown state.
  TerminalProfile ansi16;
  TerminalProfile truecolor;
  truecolor.colours = ColourDepth::truecolor;
  const TerminalProfile pc_ansi = pc_ansi_profile();
  struct Case {
    const char* name;
    SgrState state;
    std::uint8_t attribute;
    bool blank;
    TerminalProfile profile;
    const char* expected;
  };
  // The choice is made on the length of the parameters. Going from blinking red on blue to 0x07,
  // the change "25;37;40" has 8 characters and the reset "0;37;40" has 7, so the reset is sent.
  // With PC ANSI, leaving bright white for 0x07 cannot be done by a change at all, and the reset
  // already gives grey on black, so "0" is enough.
  const Case cases[] = {
      {"unknown: reset and all colours", unknown, 0x07, false, ansi16, "\x1b[0;37;40m"},
      {"unknown, blink", unknown, 0x9E, false, ansi16, "\x1b[0;5;93;44m"},
      {"unknown, blank: background only", unknown, 0x1F, true, ansi16, "\x1b[0;44m"},
      {"same attribute: nothing", grey_on_black, 0x07, false, ansi16, ""},
      {"foreground only", grey_on_black, 0x0F, false, ansi16, "\x1b[97m"},
      {"background only", grey_on_black, 0x17, false, ansi16, "\x1b[44m"},
      {"blank ignores foreground", grey_on_black, 0x0E, true, ansi16, ""},
      {"blank ignores blink", grey_on_black, 0x80, true, ansi16, ""},
      {"blink on", grey_on_black, 0x87, false, ansi16, "\x1b[5m"},
      {"blink off alone", blinking_red_on_blue, 0x14, false, ansi16, "\x1b[25m"},
      {"blink off and both colours: reset is shorter", blinking_red_on_blue, 0x07, false,
       ansi16, "\x1b[0;37;40m"},
      {"after reset the colours are the default: set both", after_reset, 0x07, false,
       ansi16, "\x1b[37;40m"},
      {"truecolor foreground", grey_on_black, 0x06, false, truecolor,
       "\x1b[38;2;170;85;0m"},
      {"truecolor unknown", unknown, 0x07, false, truecolor,
       "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
      // PC ANSI terminals: bright is bold on 30-37; bold and blink end by a reset.
      {"pc ansi unknown, bright", unknown, 0x1E, false, pc_ansi, "\x1b[0;1;33;44m"},
      {"pc ansi bright on", grey_on_black, 0x0F, false, pc_ansi, "\x1b[1m"},
      {"pc ansi another bright colour", pc_bright_white, 0x0C, false, pc_ansi, "\x1b[31m"},
      {"pc ansi bright off: a reset is light grey on black", pc_bright_white, 0x07, false, pc_ansi, "\x1b[0m"},
      {"pc ansi unknown, light grey on black: a reset alone", unknown, 0x07, false, pc_ansi, "\x1b[0m"},
      {"pc ansi unknown, blank on black: a reset alone", unknown, 0x0E, true, pc_ansi, "\x1b[0m"},
      {"pc ansi unknown, white on blue: no 37 after the reset", unknown, 0x1F, false, pc_ansi, "\x1b[0;1;44m"},
      {"pc ansi blink off: reset", blinking_red_on_blue, 0x14, false, pc_ansi, "\x1b[0;31;44m"},
      {"pc ansi blink on", grey_on_black, 0x87, false, pc_ansi, "\x1b[5m"},
      {"pc ansi blank keeps bold", pc_bright_white, 0x10, true, pc_ansi, "\x1b[44m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SgrState state = c.state;
    std::string out;
    append_sgr(out, state, c.attribute, c.blank, c.profile);
    EXPECT_EQ(out, c.expected);
    EXPECT_TRUE(state.known);
    // Checked for blanks too, as a blank cell still shows its background.
    EXPECT_EQ(state.background, (c.attribute >> 4) & 7);
    // A blank leaves foreground, blink and bold out of the sequence, so the state keeps its
    // earlier values, or those of the reset if one was sent, and need not match the attribute.
    if (!c.blank) {
      EXPECT_EQ(state.foreground, c.attribute & 0x0F);
      EXPECT_EQ(state.blink, (c.attribute & 0x80) != 0);
      EXPECT_EQ(state.bold, c.profile.bright_as_bold && (c.attribute & 0x08) != 0);
    }
    std::string again;  // the state now says what the terminal shows
    append_sgr(again, state, c.attribute, c.blank, c.profile);
    EXPECT_EQ(again, "");
  }
}


// The shortest sequence worked out the plain way, with strings: a reset and
// what then differs, or (when the state is known and no reset is needed)
// only what differs. The renderer builds it in place, without strings; the
// bytes must be the same.
namespace plain_way {

// Splits 0xRRGGBB into decimal parts: colour 6 is 0xAA5500, which gives "38;2;170;85;0". The
// palette comes from vga_rgb, so its values are pinned by colour_cases and not by the comparison
// with plain_way.
std::string truecolor(const char* selector, std::uint8_t colour) {
  const std::uint32_t rgb = vga_rgb(colour);
  return std::string(selector) + ";2;" + std::to_string(rgb >> 16) + ";" + std::to_string((rgb >> 8) & 0xFF) +
         ";" + std::to_string(rgb & 0xFF);
}

// Swaps bits 0 and 2 and keeps bit 1, so blue 1 becomes 4 and brown 6 (binary 110) becomes 3
// (011). Bit 3 is dropped.
int sgr_index(std::uint8_t colour) { return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2); }

std::string foreground(std::uint8_t colour, ColourDepth depth) {
  if (depth == ColourDepth::truecolor) return truecolor("38", colour);
  if (depth == ColourDepth::pc_ansi) return std::to_string(30 + sgr_index(colour & 7));
  // Bright red 0xC gives 90 + 1 = "91", plain red 0x4 gives 30 + 1 = "31".
  return std::to_string(((colour & 8) ? 90 : 30) + sgr_index(colour & 7));
}

std::string background(std::uint8_t colour, ColourDepth depth) {
  if (depth == ColourDepth::truecolor) return truecolor("48", colour & 7);
  return std::to_string(40 + sgr_index(colour & 7));
}

// What differs from `state`, or none when only a reset can leave it.
std::optional<std::vector<std::string>> changes(const SgrState& state, std::uint8_t attribute, bool blank,
                                                const TerminalProfile& profile) {
  const std::uint8_t fg = attribute & 0x0F, bg = (attribute >> 4) & 7;
  const bool blink = (attribute & 0x80) != 0, bold = profile.bright_as_bold && !blank && (fg & 8) != 0;
  std::vector<std::string> out;
  // The tests run in the order of the parameters in the output: blink, bold, foreground,
  // background. Another order would look the same on a terminal but fail the byte comparison. No
  // value means that a reset is needed, while an empty list means that there is nothing to send.
  if (!blank && state.blink != blink) {
    if (!blink && !profile.blink_off) return std::nullopt;
    out.push_back(blink ? "5" : "25");
  }
  if (!blank && profile.bright_as_bold && state.bold != bold) {
    if (state.bold) return std::nullopt;
    out.push_back("1");
  }
  // With bright_as_bold only the low three bits count, because the bright bit travels as SGR 1:
  // from 0x7 to 0xF the foreground is the same and "1" alone is sent. A state without a foreground
  // never matches, so the colour is then sent.
  const bool same_fg = profile.bright_as_bold ? state.foreground && (*state.foreground & 7) == (fg & 7)
                                              : state.foreground == fg;
  if (!blank && !same_fg) out.push_back(foreground(fg, profile.colours));
  if (state.background != bg) out.push_back(background(bg, profile.colours));
  return out;
}

// Testing the text so far for emptiness is enough to place the ';', since no parameter is an empty
// string.
std::string joined(const std::vector<std::string>& parameters) {
  std::string text;
  for (const auto& p : parameters) text += (text.empty() ? "" : ";") + p;
  return text;
}

std::string sequence(const SgrState& state, std::uint8_t attribute, bool blank, const TerminalProfile& profile) {
  // Colours and blink as wanted: nothing (bold follows the foreground).
  if (state.known && state.background == ((attribute >> 4) & 7) &&
      (blank || (state.foreground == (attribute & 0x0F) && state.blink == ((attribute & 0x80) != 0)))) {
    // Matches the rendition_fits check in append_sgr, which ignores bold. A random state may hold
    // foreground 0xF with bold off; for attribute 0x0F on a matching background changes() would
    // ask for "1" under bright_as_bold, but append_sgr sends nothing.
    return "";
  }
  SgrState reset_state;
  reset_state.known = true;
  if (profile.reset_grey_on_black) reset_state.foreground = 7, reset_state.background = 0;
  std::vector<std::string> reset = {"0"};
  const auto from_reset = changes(reset_state, attribute, blank, profile);  // never needs another reset
  // Dereferencing is sound because changes() returns no value only when blink or bold is on in the
  // state, and both are off in reset_state.
  for (const auto& p : *from_reset) reset.push_back(p);
  const auto change = state.known ? changes(state, attribute, blank, profile) : std::nullopt;
  // Reached when the colours differ only in a bit that bold carries: from foreground 0xF with bold
  // off to 0x7 under bright_as_bold, the low bits agree and no parameter results.
  if (change && change->empty()) return "";
  const std::string reset_text = joined(reset);
  // The comparison is strict, as in append_changed_sgr, so at equal lengths the change is sent and
  // not the reset.
  if (!change || reset_text.size() < joined(*change).size()) return "\x1b[" + reset_text + "m";
  return "\x1b[" + joined(*change) + "m";
}

}  // namespace plain_way

// Every attribute, blank or not, for every mix of the profile's rendition
// choices, from an unknown state, after each kind of reset, and from ten
// states drawn at random each time (every known state is drawn many times
// over): the same bytes as the plain way, and a state that then needs
// nothing more.
TEST(AppendSgr, SendsWhatThePlainWaySendsForEveryAttributeFromAnyState) {
  // The fixed seed repeats the same states on every run with a given standard library; how
  // uniform_int_distribution maps the numbers may differ between libraries.
  std::mt19937 random(20261225);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  // A draw of -1 leaves the colour unset. Blink and bold are drawn independently of the
  // foreground, so combinations that append_sgr itself would not leave behind are covered as well.
  auto random_state = [&] {
    SgrState state{true, std::nullopt, std::nullopt, pick(0, 1) == 1, pick(0, 1) == 1};
    if (const int fg = pick(-1, 15); fg >= 0) state.foreground = static_cast<std::uint8_t>(fg);
    if (const int bg = pick(-1, 7); bg >= 0) state.background = static_cast<std::uint8_t>(bg);
    return state;
  };
  std::vector<TerminalProfile> profiles;
  for (const auto depth : {ColourDepth::ansi16, ColourDepth::truecolor, ColourDepth::pc_ansi}) {
    // Three bits give the 8 mixes of the flags, so with three depths there are 24 profiles,
    // including ones such as pc_ansi colours without bright_as_bold.
    for (int flags = 0; flags < 8; ++flags) {
      TerminalProfile profile;
      profile.colours = depth;
      profile.bright_as_bold = (flags & 1) != 0;
      profile.blink_off = (flags & 2) != 0;
      profile.reset_grey_on_black = (flags & 4) != 0;
      profiles.push_back(profile);
    }
  }
  int wrong = 0;
  for (const auto& profile : profiles) {
    for (int attribute = 0; attribute < 256; ++attribute) {
      for (const bool blank : {false, true}) {
        std::vector<SgrState> states = {SgrState{}, SgrState{true, std::nullopt, std::nullopt, false},
                                        SgrState{true, 7, 0, false}};
        for (int drawn = 0; drawn < 10; ++drawn) states.push_back(random_state());
        for (const auto& before : states) {
          const auto byte = static_cast<std::uint8_t>(attribute);
          // Works on a copy, because the untouched state is needed again for plain_way.
          SgrState state = before;
          std::string out;
          append_sgr(out, state, byte, blank, profile);
          std::string again;
          append_sgr(again, state, byte, blank, profile);
          if (out == plain_way::sequence(before, byte, blank, profile) && again.empty()) continue;
          // Counts each mismatch but describes only the first five, as a single mistake could
          // otherwise print a large part of the 24 * 256 * 2 * 13 = 159744 combinations.
          if (++wrong <= 5) {
            ADD_FAILURE() << "attribute " << attribute << (blank ? " blank" : "") << ", colours "
                          << static_cast<int>(profile.colours) << ", bold " << profile.bright_as_bold
                          << ", blink off " << profile.blink_off << ", reset grey " << profile.reset_grey_on_black
                          << ": sent " << testing::PrintToString(out) << ", then "
                          << testing::PrintToString(again) << "; the plain way "
                          << testing::PrintToString(plain_way::sequence(before, byte, blank, profile));
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace qevnet::codec
