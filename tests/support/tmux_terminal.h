#pragma once
// The program in a real terminal: a tmux server of the test's own (its
// socket lives in the test's directory, so parallel tests never meet) with
// one pane running the program through a small wrapper script that records
// the terminal settings before and after and the exit status.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/screen_grid.h"
#include "tests/support/wait.h"

namespace qevnet::tests {

struct ProgramOptions {
  std::filesystem::path binary;             // empty: the qevnet under test
  std::vector<std::string> arguments;       // given to the program as they are
  std::string term = "screen";              // TERM inside the pane
  std::vector<std::string> environment;     // more NAME=value for the program
  std::string input_prefix;                 // shell text before it, e.g. "cat in.txt |"
  std::string output_suffix;                // shell text after it, e.g. "> out.txt"
  int columns = 80;
  int rows = 25;
  // The test closes the pane under the running program (close_pane). The
  // sanitizers' leak check then stays off for this run: it stops the
  // process with ptrace at the exit, and the SIGCONT that the kernel sends
  // when the pane's shell dies of the hang-up can cancel that stop and
  // leave the process spinning in the check for ever.
  bool pane_closed_under_it = false;
};

// The qevnet binary under test and the settings every test starts it with.
std::filesystem::path qevnet_binary();
inline constexpr std::string_view test_contact_email = "join@qev.example";
inline constexpr std::string_view test_board_host = "bbs.qev.example";
std::vector<std::string> test_settings_environment();
// The whole environment for a run outside tmux: a path, a UTF-8 locale, the
// sanitizers' options and the test settings.
std::vector<std::string> program_environment();

std::string shell_quote(std::string_view text);

class TmuxTerminal {
 public:
  // Starts the program in `directory` (which must outlive this object).
  TmuxTerminal(const std::filesystem::path& directory, const ProgramOptions& options);
  ~TmuxTerminal();  // kills the tmux server and with it the program
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // Keyboard: literal text (UTF-8), tmux key names (Enter, BSpace, Left,
  // Home, C-c, Escape, ...) and raw bytes.
  void type(std::string_view text);
  void press(std::initializer_list<std::string_view> key_names);
  void press(const std::vector<std::string>& key_names);  // in one go, as fast as can be
  void press_repeated(std::string_view key_name, int times);
  void send_bytes(std::string_view bytes);

  ScreenGrid screen() const;
  Cursor cursor() const;
  bool cursor_visible() const;
  void resize(int columns, int rows);
  // Closes the pane as a closed terminal window does: the program's
  // terminal hangs up under it (and the tmux server ends with the pane).
  void close_pane();

  // Bounded waits; each returns whether the condition came true in time.
  bool wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout = default_timeout);
  bool wait_for_screen(const std::function<bool(const ScreenGrid&)>& condition,
                       std::chrono::milliseconds timeout = default_timeout);
  bool wait_for_cursor(Cursor where, std::chrono::milliseconds timeout = default_timeout);
  // The program's exit status once the wrapper has recorded it.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = default_timeout);
  bool ended() const;

  // The running program's process id, or nothing once it has ended.
  std::optional<pid_t> program_pid() const;
  bool signal_program(int signal_number);

  // `stty -g` in the pane before the program started and after it ended.
  std::string stty_before() const;
  std::string stty_after() const;
  // What the program wrote to standard error.
  std::string error_output() const;

  // Every byte the pane's programs wrote, as tmux read it.
  std::string raw_output() const { return settled_output(); }

  // tmux's own state, e.g. display("#{alternate_on}").
  std::string display(std::string_view format) const;

 private:
  std::string tmux(std::vector<std::string> arguments) const;
  void write_wrapper(const ProgramOptions& options) const;
  void start_program() const;
  std::string settled_output() const;
  // The pane as tmux captures it, erased cells without their colour.
  ScreenGrid captured() const;

  std::filesystem::path directory_;
  std::filesystem::path binary_;
  std::string socket_;
  int rows_;
  int columns_;
  std::size_t output_at_resize_ = 0;  // erases before this offset of pane.out were undone
};

}  // namespace qevnet::tests
