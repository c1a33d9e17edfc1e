#include "codec/terminal_sgr.h"

#include <gtest/gtest.h>

namespace qevnet::codec {
namespace {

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
    EXPECT_EQ(foreground_parameter(c.colour, ColourDepth::pc_ansi),
              foreground_parameter(c.colour & 7, ColourDepth::ansi16));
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
  const SgrState grey_on_black{true, 0x7, 0x0, false};
  const SgrState blinking_red_on_blue{true, 0x4, 0x1, true};
  const SgrState after_reset{true, std::nullopt, std::nullopt, false};
  const SgrState pc_bright_white{true, 0xF, 0x0, false, true};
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
    EXPECT_EQ(state.background, (c.attribute >> 4) & 7);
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

}  // namespace
}  // namespace qevnet::codec
