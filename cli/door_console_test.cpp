// The console a door run gets from its drop file: the caller's line as the
// comm type names it, and a clear refusal when the descriptor is not that.
#include "cli/door_console.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "platform/file_test_support.h"
#include "tests/support/pseudo_terminal.h"

namespace qevnet::cli {
namespace {

using platform::EndpointKind;
using platform::testing::ScratchDirectory;
using platform::testing::write_file;

// The two ends of a connection a board may hand its door: a pseudo-terminal
// (as a serial line shows to a door) and a socket; each end the door is
// given is what its DOOR32.SYS line 2 names.
class Lines {
 public:
  Lines() {
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
    socket_ = pair[0];
    caller_ = pair[1];
  }
  ~Lines() {
    ::close(socket_);
    ::close(caller_);
  }
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;

  int terminal() const { return pty_.terminal(); }
  int socket() const { return socket_; }

 private:
  const tests::PseudoTerminalPair pty_;
  int socket_ = -1;
  int caller_ = -1;
};

std::string door32_sys(int comm_type, int descriptor) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(descriptor) +
         "\r\n38400\r\nTest Board\r\n1\r\nAda Lovelace\r\ncountess\r\n10\r\n60\r\n1\r\n1\r\n";
}

TEST(DoorConsole, TheCommTypeNamesTheKindOfLine) {
  ScratchDirectory scratch;
  const Lines lines;
  struct Case {
    const char* what;
    int comm_type;
    int descriptor;
    EndpointKind kind;  // none: refused
    std::string refusal_part;
  };
  const Case cases[] = {
      {"serial on a terminal", 1, lines.terminal(), EndpointKind::terminal, ""},
      {"telnet on a socket", 2, lines.socket(), EndpointKind::socket, ""},
      {"serial on a socket", 1, lines.socket(), EndpointKind::none, "is not a terminal"},
      {"telnet on a terminal", 2, lines.terminal(), EndpointKind::none, "is not a socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("DOOR32.SYS", door32_sys(c.comm_type, c.descriptor));
    const auto console = door_console(CommandLine{}, "DOOR32.SYS");
    if (c.kind == EndpointKind::none) {
      ASSERT_TRUE(std::holds_alternative<std::string>(console));
      const auto& message = std::get<std::string>(console);
      EXPECT_NE(message.find(c.refusal_part), std::string::npos) << message;
      EXPECT_NE(message.find("line 2"), std::string::npos) << message;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ConsoleChoice>(console)) << std::get<std::string>(console);
    const auto& choice = std::get<ConsoleChoice>(console);
    EXPECT_EQ(choice.endpoints.screen.fd, c.descriptor);
    EXPECT_EQ(choice.endpoints.screen.kind, c.kind);
    EXPECT_EQ(choice.endpoints.keys.fd, c.descriptor);
    EXPECT_EQ(choice.endpoints.keys.kind, c.kind);
    EXPECT_EQ(choice.options.telnet, c.comm_type == 2) << "only a telnet caller speaks telnet";
  }
}

}  // namespace
}  // namespace qevnet::cli
