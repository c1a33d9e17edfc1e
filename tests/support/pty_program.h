#pragma once
// The program on a pseudo-terminal that the test plays the other side of,
// without a terminal emulator in between: the test reads the program's
// output only when it wants to, so it can also stop reading altogether, as
// a dead connection's peer does.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pseudo_terminal.h"

namespace qevnet::tests {

class PtyProgram {
 public:
  // Starts `argv` in `directory` with `environment`, on a new terminal that
  // is its controlling terminal; standard error goes to `stderr_file`.
  PtyProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const std::filesystem::path& directory, const std::filesystem::path& stderr_file);
  ~PtyProgram();  // kills the program if it still runs
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t pid() const { return pid_; }
  void type(std::string_view bytes) const;
  // Types what the terminal takes now, without waiting for room; how many
  // bytes it took. For a flood that must not hold the test up.
  std::size_t offer(std::string_view bytes) const;
  // Reads what the program wrote for up to `how_long`, until `text` is in
  // all that was read so far (when given). Whether it is.
  bool read_until(std::string_view text, std::chrono::milliseconds how_long);
  const std::string& output() const { return output_; }
  // Bytes the program wrote that nobody has read yet.
  int unread_bytes() const;
  // The terminal's settings as the program's side sees them.
  termios settings() const;
  // The settings the terminal had before the program started: read before
  // the fork, as a loaded machine may run the program's own changes before
  // the test reads anything.
  const termios& settings_before_start() const { return before_start_; }
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

 private:
  PseudoTerminalPair pty_;  // 25 x 80; the program's side kept open to read its settings
  termios before_start_{};
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
};

bool same_settings(const termios& a, const termios& b);

}  // namespace qevnet::tests
