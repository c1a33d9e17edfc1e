/*
 * Feeds sets of environment facts to choose_terminal_profile and checks the profile that comes
 * out. The first tests vary one source at a time, TERM, then the locale, then COLORTERM, and look
 * at the fields it decides. The last one compares whole profiles, so that a source changing a
 * field it should leave alone shows up, and covers the order of precedence: a door or PC ANSI name
 * before locale and colour, and a given character set over everything.
 */
#include "codec/terminal_profile.h"

#include <gtest/gtest.h>

namespace qevnet::codec {
namespace {

// Arguments left out become empty strings, which count as unset. The door flag and the character
// set override keep their defaults, so only the environment decides here.
TerminalProfile profile_for(const char* term, const char* colorterm = "", const char* lc_all = "",
                            const char* lc_ctype = "", const char* lang = "") {
  TerminalFacts facts;
  facts.term = term, facts.colorterm = colorterm;
  facts.lc_all = lc_all, facts.lc_ctype = lc_ctype, facts.lang = lang;
  return choose_terminal_profile(facts);
}

TEST(ChooseTerminalProfile, TermNamesThePcAnsiTerminals) {
  struct Case {
    const char* term;
    bool pc_ansi;
  };
  // A suffix needs '-' right after the family name and at least one character behind it: "ansi-m"
  // passes, "ansi-" is one character short, and "cons25l1" has 'l' where the '-' should be.
  // "ansi-mini" would pass that rule and is refused only because the generic names are looked at
  // first.
  const Case cases[] = {
      {"ansi", true},          {"ANSI", true},           {"pcansi", true},
      {"pcansi-25", true},     {"pcansi-m", true},       {"ansi.sys", true},
      {"ansi.sys-old", true},  {"ansi-bbs", true},       {"ansi-m", true},
      {"pc3", true},           {"cons25", true},         {"cons25-m", true},
      {"scoansi", true},       {"scoansi-new", true},    {"syncterm", true},
      {"syncterm-256color", true},
      {"", false},             {"xterm", false},         {"xterm-256color", false},
      {"linux", false},        {"screen", false},        {"vt100", false},
      {"ansi-generic", false}, {"ansi-mini", false},     {"ansi-mr", false},
      {"ansi-mtabs", false},   {"ansi-", false},         {"ansiterm", false},
      {"cons25l1", false},     {"cons25r", false},       {"xterm-ansi", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    const auto profile = profile_for(c.term);
    // Equality of the whole profile is tested in both directions: a name that is not PC ANSI must
    // differ from it in some field. The character set is then checked by itself, since differing
    // alone would not show that it is UTF-8.
    EXPECT_EQ(profile == pc_ansi_profile(), c.pc_ansi);
    EXPECT_EQ(profile.charset, c.pc_ansi ? Charset::cp437 : Charset::utf8);
  }
}

TEST(ChooseTerminalProfile, EffectiveLocaleCharset) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    Charset charset;
  };
  // The first variable that is not empty decides alone, even when its character set is not 437:
  // "C.UTF-8" in LC_ALL hides the IBM437 in both others. In "en_US.ibm-437" the part after '.' is
  // "ibm-437", which loses its '-' and matches "ibm437".
  const Case cases[] = {
      {"", "", "", Charset::utf8},
      {"", "", "C", Charset::utf8},
      {"", "", "en_US.UTF-8", Charset::utf8},
      {"", "", "en_US.IBM437", Charset::cp437},
      {"", "", "en_US.cp437", Charset::cp437},
      {"", "", "de_DE.437@euro", Charset::cp437},
      {"", "", "en_US.ibm-437", Charset::cp437},
      {"", "", "en_US.CP850", Charset::utf8},
      {"", "", "IBM437", Charset::utf8},                    // no '.': a locale name, not a charset
      {"", "", "en_US.UTF-8@IBM437", Charset::utf8},        // the modifier is not the charset
      {"", "en_US.IBM437", "en_US.UTF-8", Charset::cp437},  // LC_CTYPE before LANG
      {"", "en_US.UTF-8", "en_US.IBM437", Charset::utf8},
      {"en_US.IBM437", "en_US.UTF-8", "", Charset::cp437},  // LC_ALL before everything
      {"C.UTF-8", "en_US.IBM437", "en_US.IBM437", Charset::utf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lc_all << " | " << c.lc_ctype << " | " << c.lang);
    const auto profile = profile_for("xterm", "", c.lc_all, c.lc_ctype, c.lang);
    EXPECT_EQ(profile.charset, c.charset);
    EXPECT_FALSE(profile.pc_ansi_keys);  // the keys follow the terminal, not the locale
  }
}

TEST(ChooseTerminalProfile, ColourDepthFromColorterm) {
  struct Case {
    const char* colorterm;
    ColourDepth depth;
  };
  // The value is put in lower case and must then match in full, so "TrueColor" counts while
  // "256color" leaves the default of 16 colours.
  const Case cases[] = {
      {"", ColourDepth::ansi16},         {"truecolor", ColourDepth::truecolor},
      {"24bit", ColourDepth::truecolor}, {"TrueColor", ColourDepth::truecolor},
      {"yes", ColourDepth::ansi16},      {"256color", ColourDepth::ansi16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colorterm);
    EXPECT_EQ(profile_for("xterm", c.colorterm).colours, c.depth);
  }
  // A code page 437 locale changes the glyph bytes only; it must not bring the PC ANSI colours
  // along.
  EXPECT_EQ(profile_for("xterm", "", "", "", "en_US.IBM437").colours, ColourDepth::ansi16);
}

// The whole profile for the kinds of terminal there are: everything that is
// sent and what the keys mean follows from this one value.
TEST(ChooseTerminalProfile, EachKindOfTerminalGetsItsWholeProfile) {
  // The default profile is the base: each of the next three copies it and states only what
  // differs, so a changed default changes what they expect as well.
  TerminalProfile xterm;  // UTF-8, 16 colours, shapes, SGR 25, BS moves
  TerminalProfile truecolor = xterm;
  truecolor.colours = ColourDepth::truecolor;
  TerminalProfile cp437_locale = xterm;
  cp437_locale.charset = Charset::cp437;
  TerminalProfile dumb = xterm;
  dumb.escape_sequences = false, dumb.backspace_moves = false, dumb.cursor_shapes = false;
  // Set field by field instead of through pc_ansi_profile(), so that the comparison below checks
  // that function against a separate statement of its values.
  TerminalProfile pc_ansi;
  pc_ansi.charset = Charset::cp437, pc_ansi.colours = ColourDepth::pc_ansi;
  pc_ansi.bright_as_bold = true, pc_ansi.blink_off = false, pc_ansi.reset_grey_on_black = true;
  pc_ansi.cursor_shapes = false, pc_ansi.pc_ansi_keys = true;
  EXPECT_EQ(pc_ansi_profile(), pc_ansi);

  struct Case {
    const char* name;
    TerminalFacts facts;
    TerminalProfile profile;
  };
  // The facts are given by position: TERM, COLORTERM, LC_ALL, LC_CTYPE, LANG, door, character set.
  // A new string field put between them would shift these values without a compile error, so it
  // belongs at the end.
  const Case cases[] = {
      {"xterm", {"xterm-256color", "", "", "", "en_US.UTF-8"}, xterm},
      {"xterm, truecolor", {"xterm-256color", "truecolor", "", "", "C.UTF-8"}, truecolor},
      {"code page 437 locale", {"xterm", "", "", "", "en_US.IBM437"}, cp437_locale},
      {"dumb", {"dumb", "", "", "", "C.UTF-8"}, dumb},
      {"dumb asking for truecolor: still nothing but glyphs", {"dumb", "24bit", "", "", ""},
       [&] { TerminalProfile p = dumb; p.colours = ColourDepth::truecolor; return p; }()},
      {"PC ANSI", {"ansi", "", "", "", ""}, pc_ansi},
      // What else the environment says does not make a PC ANSI terminal
      // anything else: it is never sent 24-bit colour or cursor shapes.
      {"PC ANSI with COLORTERM=truecolor", {"ansi", "truecolor", "", "", ""}, pc_ansi},
      {"PC ANSI with COLORTERM=24bit and a UTF-8 locale", {"syncterm", "24bit", "en_US.UTF-8", "", ""}, pc_ansi},
      {"a door, whatever TERM says", {"xterm-256color", "truecolor", "", "", "en_US.UTF-8", true}, pc_ansi},
      {"a door with TERM=dumb", {"dumb", "", "", "", "", true}, pc_ansi},
      {"a door told its callers take UTF-8: only the glyph bytes change",
       {"", "", "", "", "", true, Charset::utf8},
       [&] { TerminalProfile p = pc_ansi; p.charset = Charset::utf8; return p; }()},
      {"xterm told it takes code page 437", {"xterm", "", "", "", "C.UTF-8", false, Charset::cp437}, cp437_locale},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_terminal_profile(c.facts), c.profile);
  }
}

}  // namespace
}  // namespace qevnet::codec
