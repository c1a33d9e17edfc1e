/*
 * Pins down the exact bytes PlainLine sends while a line is typed, edited and erased. The steps of
 * a list run on one PlainLine that remembers the text and cursor of the step before, so their
 * order matters and changing one can alter what the next must send. Two tests cover terminals with
 * and without a moving cursor, the last the glyphs.
 */
#include "codec/plain_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace qevnet::codec {
namespace {

struct Step {
  std::string text;
  int cursor;
  std::string sent;
};

TerminalProfile profile(Charset charset, bool backspace_moves) {
  TerminalProfile profile;
  profile.charset = charset;
  profile.backspace_moves = backspace_moves;
  return profile;
}

void expect_steps(PlainLine& line, const std::vector<Step>& steps) {
  for (const auto& step : steps) {
    // The steps share one EXPECT line, so the trace tells which of them failed.
    SCOPED_TRACE(step.text + " @" + std::to_string(step.cursor));
    EXPECT_EQ(line.update(step.text, step.cursor), step.sent);
  }
}

TEST(PlainLine, TypingErasingAndMovingWithBackspacesOnly) {
  PlainLine line(profile(Charset::utf8, true));
  EXPECT_EQ(line.begin("Name (your real name): "), "Name (your real name): ");
  // For "abc" to "ab" the cursor goes back one, a blank covers the c, and a second BS returns over
  // the blank.
  expect_steps(line, {
                         {"a", 1, "a"},
                         {"abc", 3, "bc"},
                         {"abc", 3, ""},
                         {"ab", 2, "\b \b"},                  // Backspace at the end
                         {"ab", 0, "\b\b"},                   // Home
                         {"Xab", 1, "Xab\b\b"},               // insert at the start
                         {"Xab", 3, "ab"},                    // End: the same glyphs again
                         {"", 0, "\b\b\b   \b\b\b"},          // Esc: blanks over it, back to the start
                     });
  EXPECT_EQ(line.end(), "\r\n");
}

TEST(PlainLine, ADumbTerminalOnlyEverChangesTheEnd) {
  PlainLine line(choose_terminal_profile({.term = "dumb"}));
  line.begin("");
  // "hello" and "help" share three characters, so two are erased from the end before the p is
  // written.
  expect_steps(line, {
                         {"hello", 5, "hello"},
                         {"hello", 2, ""},                // no cursor to move
                         {"help", 4, "\b \b\b \bp"},      // from the first change on
                         {"", 0, "\b \b\b \b\b \b\b \b"},
                     });
}

TEST(PlainLine, GlyphsNeverControlBytes) {
  PlainLine utf8(profile(Charset::utf8, true));
  utf8.begin("");
  // The cursor counts bytes of the text, not of the UTF-8 sent: 3 is its end, so no BS follows.
  EXPECT_EQ(utf8.update("\x01\x1b\x82", 3), "\xE2\x98\xBA\xE2\x86\x90\xC3\xA9");  // ☺ ← é
  PlainLine cp437(pc_ansi_profile());
  EXPECT_EQ(cp437.begin("\x07\xCD"), "\xF9\xCD");  // the bell's glyph as a look-alike, ═ as it is
  for (int byte = 0; byte < 256; ++byte) {
    for (const Charset charset : {Charset::utf8, Charset::cp437}) {
      for (const char c : plain_glyphs(std::string(1, static_cast<char>(byte)), charset)) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the comparison
        // without this cast.
        const auto sent = static_cast<std::uint8_t>(c);
        EXPECT_TRUE(sent >= 0x20 && sent != 0x7F) << "byte " << byte << " sent " << int(sent);
      }
    }
  }
}

}  // namespace
}  // namespace qevnet::codec
