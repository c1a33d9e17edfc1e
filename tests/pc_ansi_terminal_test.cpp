// A PC ANSI terminal is sent nothing but what such terminals know, whatever
// else the environment says: the real program on a pseudo-terminal, a whole
// run with typing, the insert cursor and Backspace, every byte it writes
// checked against that short list.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/drop_file_text.h"
#include "tests/support/form_cells.h"
#include "tests/support/pty_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_test.h"
#include "tests/support/tmux_terminal.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;

bool is_number(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool pc_ansi_rendition(std::string_view parameters) {
  std::size_t at = 0;
  while (true) {
    const std::size_t end = std::min(parameters.find(';', at), parameters.size());
    const std::string_view part = parameters.substr(at, end - at);
    if (!part.empty()) {
      if (!is_number(part)) return false;
      const int value = std::stoi(std::string(part));
      if (!(value == 0 || value == 1 || value == 5 || (value >= 30 && value <= 37) ||
            (value >= 40 && value <= 47))) {
        return false;
      }
    }
    if (end == parameters.size()) return true;
    at = end + 1;
  }
}

bool pc_ansi_sequence(std::string_view parameters, std::string_view intermediates, char final_byte) {
  if (!intermediates.empty()) return false;  // cursor shapes among them
  if (final_byte == 'm') return pc_ansi_rendition(parameters);
  if (final_byte == 'H') {
    const auto semicolon = parameters.find(';');
    if (semicolon == std::string_view::npos) return parameters.empty() || is_number(parameters);
    return is_number(parameters.substr(0, semicolon)) && is_number(parameters.substr(semicolon + 1));
  }
  if (std::string_view("ABCD").find(final_byte) != std::string_view::npos) {
    return parameters.empty() || is_number(parameters);
  }
  if (final_byte == 'J') return parameters == "2";
  if (final_byte == 'n') return parameters == "6";
  if (final_byte == 'h' || final_byte == 'l') return parameters == "?7" || parameters == "?25";
  return false;
}

// Everything in `out` that a PC ANSI terminal does not know: sequences
// other than the moves, CSI 2 J, CSI 6 n, CSI ? 7 / ? 25 h / l and the
// renditions 0, 1, 5, 30-37, 40-47; control bytes other than BS, BEL, CR, LF.
std::vector<std::string> unknown_to_pc_ansi(std::string_view out) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    if (byte == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') {
        found.push_back("ESC without [");
        continue;
      }
      std::size_t end = i + 2;
      while (end < out.size() && out[end] >= 0x30 && out[end] <= 0x3F) ++end;
      const std::size_t parameters_end = end;
      while (end < out.size() && out[end] >= 0x20 && out[end] <= 0x2F) ++end;
      if (end >= out.size()) {
        found.push_back("unfinished sequence");
        break;
      }
      const std::string_view parameters = out.substr(i + 2, parameters_end - i - 2);
      const std::string_view intermediates = out.substr(parameters_end, end - parameters_end);
      if (!pc_ansi_sequence(parameters, intermediates, out[end])) {
        found.push_back("CSI " + std::string(out.substr(i + 2, end + 1 - i - 2)));
      }
      i = end;
    } else if ((byte < 0x20 && byte != '\b' && byte != '\a' && byte != '\r' && byte != '\n') || byte == 0x7F) {
      found.push_back("control byte " + std::to_string(byte));
    }
  }
  return found;
}

std::string door_sys() {
  // Seconds left, ANSI, the screen's length.
  return door_sys_text({{1, "COM0:"}, {18, "3600"}, {20, "GR"}, {21, "25"}}, "0");
}

// A whole run: two keys, Insert (the block cursor elsewhere), one more,
// Backspace, Enter, and eight more answers; the bytes it wrote to the end.
std::string whole_run(const std::vector<std::string>& environment_extra, bool door) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  std::vector<std::string> argv = {qevnet_binary().string()};
  if (door) {
    write_file(dir / "DOOR.SYS", door_sys());
    argv.push_back("--door");
    argv.push_back((dir / "DOOR.SYS").string());
  }
  auto environment = program_environment();
  for (const auto& entry : environment_extra) environment.push_back(entry);
  PtyProgram program(argv, environment, dir.path(), dir / "stderr.txt");
  EXPECT_TRUE(program.read_until("\x1b[4;10H", 5s)) << "no first field";
  program.type("ab\x12" "c\b\r");  // Ctrl+R is Insert everywhere, BS Backspace
  for (int field = 2; field <= 9; ++field) program.type("x\r");
  if (door) {
    // A door's closing text waits for the caller's key.
    EXPECT_TRUE(program.read_until("Press a key to return to the board.", 10s));
    program.type(" ");
  }
  const auto status = program.wait_for_exit(10s);
  EXPECT_TRUE(status);
  program.read_until("never written", 300ms);  // the rest, up to the terminal given back
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"ab", "x", "x", "x", "x", "x", "x", "x", "x"}));
  return program.output();
}

TEST(PcAnsiTerminal, IsSentOnlyWhatItKnowsWhateverElseTheEnvironmentSays) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    bool door;
    bool pc_ansi;
  };
  const Case cases[] = {
      {"TERM=ansi COLORTERM=truecolor", {"TERM=ansi", "COLORTERM=truecolor"}, false, true},
      {"TERM=syncterm COLORTERM=24bit", {"TERM=syncterm", "COLORTERM=24bit"}, false, true},
      {"a door, TERM=xterm-256color COLORTERM=truecolor",
       {"TERM=xterm-256color", "COLORTERM=truecolor"}, true, true},
      // The check itself: a terminal that knows more is sent more.
      {"TERM=xterm-256color COLORTERM=truecolor", {"TERM=xterm-256color", "COLORTERM=truecolor"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = whole_run(c.environment, c.door);
    const auto unknown = unknown_to_pc_ansi(out);
    const bool truecolor = out.find("38;2;") != std::string::npos || out.find("48;2;") != std::string::npos;
    bool cursor_shape = false;  // CSI n SP q
    for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
      const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
      cursor_shape = cursor_shape || out.compare(end, 2, " q") == 0;
    }
    if (c.pc_ansi) {
      EXPECT_EQ(unknown, std::vector<std::string>{});
      EXPECT_FALSE(truecolor);
      EXPECT_FALSE(cursor_shape);
    } else {
      EXPECT_FALSE(unknown.empty());
      EXPECT_TRUE(truecolor);
      EXPECT_TRUE(cursor_shape);
    }
  }
}

}  // namespace
}  // namespace qevnet::tests
