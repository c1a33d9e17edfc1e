#pragma once
// A pseudo-terminal for a test: the side the test plays (the master) and
// the terminal that the program under test gets. Both are close-on-exec and
// neither becomes the test's controlling terminal. The terminal has a window
// size, as a terminal emulator's has, unless it is given 0 x 0 (a serial
// line, a board's bare pseudo-terminal), which makes a program ask.
#include <string>

namespace qevnet::tests {

class PseudoTerminalPair {
 public:
  explicit PseudoTerminalPair(int rows = 25, int columns = 80);  // throws when none can be had
  ~PseudoTerminalPair();
  PseudoTerminalPair(const PseudoTerminalPair&) = delete;
  PseudoTerminalPair& operator=(const PseudoTerminalPair&) = delete;

  int master() const { return master_; }
  int terminal() const { return terminal_; }
  const std::string& terminal_name() const { return terminal_name_; }

 private:
  int master_ = -1;
  int terminal_ = -1;
  std::string terminal_name_;
};

}  // namespace qevnet::tests
