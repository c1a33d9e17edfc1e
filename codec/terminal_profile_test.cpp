#include "codec/terminal_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qevnet::codec {
namespace {

TEST(DetectTerminalProfile, TermNamesThePcAnsiTerminals) {
  struct Case {
    const char* term;
    bool pc_ansi;
  };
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
    const auto profile = detect_terminal_profile(c.term, "", "", "", "");
    EXPECT_EQ(profile.pc_ansi_keys, c.pc_ansi);
    EXPECT_EQ(profile.charset, c.pc_ansi ? Charset::cp437 : Charset::utf8);
  }
}

TEST(DetectTerminalProfile, EffectiveLocaleCharset) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    Charset charset;
  };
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
    const auto profile = detect_terminal_profile("xterm", "", c.lc_all, c.lc_ctype, c.lang);
    EXPECT_EQ(profile.charset, c.charset);
    EXPECT_FALSE(profile.pc_ansi_keys);  // the keys follow the terminal, not the locale
  }
}

TEST(DetectTerminalProfile, ColourDepthFromColorterm) {
  struct Case {
    const char* colorterm;
    ColourDepth depth;
  };
  const Case cases[] = {
      {"", ColourDepth::ansi16},         {"truecolor", ColourDepth::truecolor},
      {"24bit", ColourDepth::truecolor}, {"TrueColor", ColourDepth::truecolor},
      {"yes", ColourDepth::ansi16},      {"256color", ColourDepth::ansi16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colorterm);
    EXPECT_EQ(detect_terminal_profile("xterm", c.colorterm, "", "", "").colours, c.depth);
  }
  // A PC ANSI terminal gets its own convention, unless it asks for 24-bit colour.
  EXPECT_EQ(detect_terminal_profile("ansi-bbs", "", "", "", "").colours, ColourDepth::pc_ansi);
  EXPECT_EQ(detect_terminal_profile("syncterm", "truecolor", "", "", "").colours, ColourDepth::truecolor);
  EXPECT_EQ(detect_terminal_profile("xterm", "", "", "", "en_US.IBM437").colours, ColourDepth::ansi16);
}

// Sets an environment variable (or unsets it, for nullptr) and puts the old
// value back at the end of the test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DetectTerminalProfile, ReadsTheEnvironment) {
  const ScopedVariable term("TERM", "syncterm");
  const ScopedVariable colorterm("COLORTERM", "24bit");
  const ScopedVariable lc_all("LC_ALL", nullptr);
  const ScopedVariable lc_ctype("LC_CTYPE", nullptr);
  const ScopedVariable lang("LANG", "en_US.UTF-8");
  const auto profile = detect_terminal_profile_from_environment();
  EXPECT_EQ(profile.charset, Charset::cp437);
  EXPECT_EQ(profile.colours, ColourDepth::truecolor);
  EXPECT_TRUE(profile.pc_ansi_keys);
}

}  // namespace
}  // namespace qevnet::codec
