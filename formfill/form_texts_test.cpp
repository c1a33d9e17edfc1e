#include "formfill/form_texts.h"

#include <gtest/gtest.h>

#include "formfill/settings.h"

namespace qevnet::formfill {
namespace {

TEST(FormTexts, LinesAreExactlyTheTextsWithTheSettingsPutIn) {
  const Settings settings{"join@qev.example", "bbs.qev.example"};
  const auto closing = texts_of(membership_form().closing_text, settings);
  ASSERT_EQ(closing.size(), 7u);
  EXPECT_EQ(closing[0], "");
  EXPECT_EQ(closing[1], " Now your all done, just email qevnet.app to join@qev.example");
  EXPECT_EQ(closing[2], " or upload it to my bbs telnet://bbs.qev.example in the QEV Application");
  EXPECT_EQ(closing[3], " section of my file base.");
  EXPECT_EQ(closing[4], "");
  EXPECT_EQ(closing[5], std::string(36, ' ') + "-=GLiMPAX=- {qEv '01}");
  EXPECT_EQ(closing[6], std::string(36, ' ') + "=- ZeTuA -=" + std::string(10, ' '));
  const auto errors = texts_of(membership_form().error_text, settings);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "QEVNET.DAT MISSING!!! - This Application Will Not Run Without It!");
  EXPECT_EQ(errors[1], "Download A New Copy At Quorl Haven - Telnet://bbs.qev.example");
}

struct SettingCase {
  const char* name;
  const char* value;
  bool accepted;
  const char* shown;  // the code page 437 bytes when accepted
};

TEST(Settings, OnlyValuesThatShowAsGlyphsAreAccepted) {
  const SettingCase cases[] = {
      {"plain address", "sysop@board.example", true, "sysop@board.example"},
      {"empty", "", true, ""},
      {"accented letter", "caf\xc3\xa9.example", true, "caf\x82.example"},
      {"escape sequence", "a\x1b[2Jb", false, nullptr},
      {"bell", "a\x07", false, nullptr},
      {"delete", "a\x7f", false, nullptr},
      {"newline", "a\nb", false, nullptr},
      {"no code page 437 glyph", "\xe2\x82\xac" "uro", false, nullptr},
      {"invalid UTF-8", "\xff\xfe", false, nullptr},
      {"glyph of a byte that printing acts on", "\xe2\x97\x99", false, nullptr},  // U+25D9 is byte 10
      // Every glyph of the control range is a control byte on the wire.
      {"left arrow is ESC", "a\xe2\x86\x90[2J", false, nullptr},              // U+2190 is byte 0x1B
      {"inverse bullet is backspace", "\xe2\x97\x98", false, nullptr},         // U+25D8 is byte 0x08
      {"smiling face is byte 1", "\xe2\x98\xba", false, nullptr},              // U+263A
      {"house is DEL", "\xe2\x8c\x82", false, nullptr},                        // U+2302 is byte 0x7F
      {"symbol for null is byte 0", "\xe2\x90\x80", false, nullptr},           // U+2400
      {"box drawing is not a control", "\xe2\x95\x90", true, "\xcd"},         // U+2550 is byte 0xCD
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shown = displayable_setting(c.value);
    ASSERT_EQ(shown.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(*shown, c.shown);
    }
  }
}

TEST(Settings, EnvironmentOverridesAndRefusalNamesTheVariable) {
  const auto env = [](const char* name) -> const char* {
    return std::string_view(name) == board_telnet_host_variable ? "bad\x1bhost" : nullptr;
  };
  const auto refused = read_settings(env);
  EXPECT_FALSE(refused.settings);
  EXPECT_NE(refused.refusal.find("QEVNET_BOARD_TELNET_HOST"), std::string::npos);

  const auto ok = read_settings([](const char* name) -> const char* {
    return std::string_view(name) == contact_email_variable ? "me@here.example" : nullptr;
  });
  ASSERT_TRUE(ok.settings);
  EXPECT_EQ(ok.settings->contact_email, "me@here.example");
  EXPECT_FALSE(ok.settings->board_telnet_host.empty());  // the built-in value
}

}  // namespace
}  // namespace qevnet::formfill
