// A telnet service's console as the caller's negotiation describes it.
#include "cli/telnet_console.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cli/door_console.h"

namespace qevnet::cli {
namespace {

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, TTYPE = 24, NAWS = 31;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int value : values) out.push_back(static_cast<char>(value));
  return out;
}

CommandLine parsed(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "qevnet");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(arguments.size()), argv.data());
}

// A link whose caller said `said` (after agreeing to tell its terminal type).
std::shared_ptr<codec::TelnetLink> link_told(const std::string& said) {
  auto link = std::make_shared<codec::TelnetLink>(codec::TelnetRole::service);
  link->receive(bytes({IAC, WILL, TTYPE}) + said);
  return link;
}

std::string terminal_type(std::string_view name) {
  return bytes({IAC, SB, TTYPE, 0}) + std::string(name) + bytes({IAC, SE});
}

TEST(TelnetConsole, TheTerminalTypeChoosesTheCharactersAndTheOptionsOverrideIt) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string said;
    codec::Charset charset;
    bool pc_ansi;
    runframe::ScreenKind screen;
  };
  const Case cases[] = {
      {"a UTF-8 terminal", {"--telnet"}, terminal_type("XTERM-256COLOR"), codec::Charset::utf8, false,
       runframe::ScreenKind::painted},
      {"a PC ANSI terminal", {"--telnet"}, terminal_type("ANSI"), codec::Charset::cp437, true,
       runframe::ScreenKind::painted},
      {"another PC ANSI terminal", {"--telnet"}, terminal_type("syncterm"), codec::Charset::cp437, true,
       runframe::ScreenKind::painted},
      {"no terminal type", {"--telnet"}, bytes({IAC, WONT, TTYPE}), codec::Charset::utf8, false,
       runframe::ScreenKind::painted},
      {"a type that is no name", {"--telnet"}, terminal_type("ANSI\x1b[2J"), codec::Charset::utf8, false,
       runframe::ScreenKind::painted},
      {"--charset=utf8 over a PC ANSI type", {"--telnet", "--charset=utf8"}, terminal_type("ANSI"),
       codec::Charset::utf8, true, runframe::ScreenKind::painted},
      {"--charset=cp437 over a UTF-8 type", {"--telnet", "--charset=cp437"}, terminal_type("XTERM"),
       codec::Charset::cp437, false, runframe::ScreenKind::painted},
      {"a dumb terminal", {"--telnet"}, terminal_type("DUMB"), codec::Charset::utf8, false,
       runframe::ScreenKind::plain},
      {"--plain", {"--telnet", "--plain"}, terminal_type("ANSI"), codec::Charset::cp437, true,
       runframe::ScreenKind::plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto options = telnet_options(parsed(c.arguments), link_told(c.said), "");
    EXPECT_TRUE(options.telnet);
    EXPECT_EQ(options.profile.charset, c.charset);
    EXPECT_EQ(options.profile.pc_ansi_keys, c.pc_ansi);
    EXPECT_EQ(options.screen, c.screen);
  }
}

TEST(TelnetConsole, TheIdleLimitIsOnUnlessTurnedOff) {
  EXPECT_EQ(telnet_options(parsed({"--telnet"}), link_told(""), "").idle_limit, door_idle_default);
  EXPECT_EQ(telnet_options(parsed({"--telnet", "--idle=2"}), link_told(""), "").idle_limit, std::chrono::minutes(2));
  EXPECT_EQ(telnet_options(parsed({"--telnet", "--idle=0"}), link_told(""), "").idle_limit, std::chrono::minutes(0));
}

TEST(TelnetConsole, TheToldWindowSizeSparesTheQuestionAndTheLinkAndKeysGoAlong) {
  const auto told = link_told(bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 100, 0, 30, IAC, SE}));
  const auto options = telnet_options(parsed({"--telnet"}), told, "ab\r");
  ASSERT_TRUE(options.window_size);
  EXPECT_EQ(options.window_size->rows, 30);
  EXPECT_EQ(options.window_size->columns, 100);
  EXPECT_EQ(options.telnet_link, told) << "the negotiated link, not a new one";
  EXPECT_EQ(options.typed_ahead, "ab\r");
  EXPECT_EQ(told->take_window_size_change(), std::nullopt) << "the run is not told the same size again";
  const auto untold = telnet_options(parsed({"--telnet"}), link_told(bytes({IAC, WONT, NAWS})), "");
  EXPECT_FALSE(untold.window_size) << "the size question then";
}

}  // namespace
}  // namespace qevnet::cli
