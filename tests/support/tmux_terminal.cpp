#include "tests/support/tmux_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qevnet::tests {
namespace {

constexpr std::string_view session = "qevnet";

std::filesystem::path find_in_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(directory) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error(std::string(name) + " not found on PATH");
}

// The environment tmux runs in: a UTF-8 locale and nothing of the caller's
// terminal (TMUX, TERM, COLORTERM stay out).
std::vector<std::string> tmux_environment() {
  const char* path = std::getenv("PATH");
  return {std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"), "LC_ALL=C.UTF-8",
          "LANG=C.UTF-8", "HOME=/tmp"};
}

// Sanitizer settings reach the program, so that a failing run can be told.
std::vector<std::string> passed_through_environment() {
  std::vector<std::string> passed;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) passed.push_back(std::string(name) + "=" + value);
  }
  return passed;
}

std::optional<pid_t> parent_of(pid_t pid) {
  const auto fields = stat_fields(pid);
  if (fields.size() < 2) return std::nullopt;
  return static_cast<pid_t>(std::stol(fields[1]));
}

bool runs_binary(pid_t pid, const std::filesystem::path& binary) {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return !error && std::filesystem::equivalent(exe, binary, error);
}

std::string trim_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::filesystem::path qevnet_binary() { return QEVNET_BINARY; }

std::vector<std::string> test_settings_environment() {
  return {"QEVNET_CONTACT_EMAIL=" + std::string(test_contact_email),
          "QEVNET_BOARD_TELNET_HOST=" + std::string(test_board_host)};
}

std::vector<std::string> program_environment() {
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  for (const auto& entry : passed_through_environment()) environment.push_back(entry);
  for (const auto& entry : test_settings_environment()) environment.push_back(entry);
  return environment;
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

TmuxTerminal::TmuxTerminal(const std::filesystem::path& directory, const ProgramOptions& options)
    : directory_(directory),
      binary_(options.binary.empty() ? qevnet_binary() : options.binary),
      socket_((directory / "tmux.sock").string()),
      rows_(options.rows),
      columns_(options.columns) {
  write_file(directory_ / "tmux.conf",
             "set -g status off\n"
             "set -g escape-time 0\n"
             "set -g default-terminal " + options.term + "\n");
  write_wrapper(options);
  if (::mkfifo((directory_ / "start.fifo").c_str(), 0600) != 0) {
    throw std::runtime_error("mkfifo failed");
  }
  tmux({"-f", (directory_ / "tmux.conf").string(), "new-session", "-d", "-s", std::string(session),
        "-x", std::to_string(columns_), "-y", std::to_string(rows_), "-c", directory_.string(),
        "/bin/sh " + shell_quote((directory_ / "run.sh").string())});
  // Everything the program writes is also kept, to learn the colour that
  // erased cells hold (tmux's capture leaves them out), before it starts.
  tmux({"pipe-pane", "-O", "-t", std::string(session),
        "cat >> " + shell_quote((directory_ / "pane.out").string())});
  start_program();
}

void TmuxTerminal::start_program() const {
  // Opening the pipe without a reader fails at once (ENXIO) instead of
  // blocking, so a wrapper that never started cannot hang the test.
  const std::string fifo = (directory_ / "start.fifo").string();
  int fd = -1;
  wait_until([&] { return (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
  if (fd < 0) throw std::runtime_error("the wrapper script did not start in the pane");
  const char go[] = "go\n";
  const bool written = ::write(fd, go, sizeof go - 1) == sizeof go - 1;
  ::close(fd);
  if (!written) throw std::runtime_error("cannot start the program");
}

TmuxTerminal::~TmuxTerminal() {
  try {
    run_command({find_in_path("tmux").string(), "-S", socket_, "kill-server"}, tmux_environment());
  } catch (...) {
    // Nothing to report from a destructor; the directory goes away anyway.
  }
}

void TmuxTerminal::write_wrapper(const ProgramOptions& options) const {
  std::string program = "env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TERM=";
  program += shell_quote(options.term);
  auto passed = passed_through_environment();
  if (options.pane_closed_under_it) {
    constexpr std::string_view asan = "ASAN_OPTIONS=";
    auto given = std::find_if(passed.begin(), passed.end(),
                              [&](const std::string& entry) { return entry.starts_with(asan); });
    if (given == passed.end()) given = passed.insert(passed.end(), std::string(asan));
    given->append(given->size() > asan.size() ? ":detect_leaks=0" : "detect_leaks=0");
  }
  for (const auto& entry : passed) {
    program.append(" ").append(shell_quote(entry));
  }
  for (const auto& entry : options.environment) program.append(" ").append(shell_quote(entry));
  program.append(" ").append(shell_quote(binary_.string()));
  for (const auto& argument : options.arguments) program.append(" ").append(shell_quote(argument));
  // The program starts once the harness has hooked up the pane's output; the
  // pane stays open after it (sleep) so that its last screen can be read.
  write_file(directory_ / "run.sh",
             "read go < start.fifo\n"
             "stty -g > stty.before\n" + options.input_prefix + " " + program + " " +
                 options.output_suffix + " 2> stderr.txt\n"
                 "rc=$?\n"
                 "stty -g > stty.after\n"
                 "echo $rc > status.tmp && mv status.tmp status\n"
                 "exec sleep 86400\n");
}

std::string TmuxTerminal::tmux(std::vector<std::string> arguments) const {
  std::vector<std::string> argv = {find_in_path("tmux").string(), "-u", "-S", socket_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  CommandResult result = run_command(argv, tmux_environment());
  if (result.status != 0) {
    throw std::runtime_error("tmux " + arguments.front() + " failed: " + result.output);
  }
  return result.output;
}

void TmuxTerminal::type(std::string_view text) {
  tmux({"send-keys", "-t", std::string(session), "-l", "--", std::string(text)});
}

void TmuxTerminal::press(std::initializer_list<std::string_view> key_names) {
  std::vector<std::string> arguments = {"send-keys", "-t", std::string(session)};
  for (const auto name : key_names) arguments.emplace_back(name);
  tmux(arguments);
}

void TmuxTerminal::press(const std::vector<std::string>& key_names) {
  std::vector<std::string> arguments = {"send-keys", "-t", std::string(session)};
  arguments.insert(arguments.end(), key_names.begin(), key_names.end());
  tmux(arguments);
}

void TmuxTerminal::press_repeated(std::string_view key_name, int times) {
  tmux({"send-keys", "-t", std::string(session), "-N", std::to_string(times), std::string(key_name)});
}

void TmuxTerminal::send_bytes(std::string_view bytes) {
  std::vector<std::string> arguments = {"send-keys", "-t", std::string(session), "-H"};
  for (const char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    arguments.emplace_back(hex);
  }
  tmux(arguments);
}

ScreenGrid TmuxTerminal::captured() const {
  return parse_capture(tmux({"capture-pane", "-p", "-e", "-N", "-t", std::string(session)}), rows_, columns_);
}

ScreenGrid TmuxTerminal::screen() const {
  ScreenGrid grid = captured();
  bool any_erased = false;
  for (int row = 1; row <= rows_; ++row) {
    for (int column = 1; column <= columns_; ++column) any_erased |= grid.at(row, column).erased;
  }
  if (!any_erased) return grid;
  const Colour background = erase_background(settled_output(), output_at_resize_);
  for (int row = 1; row <= rows_; ++row) {
    for (int column = 1; column <= columns_; ++column) {
      Cell& cell = grid.at(row, column);
      if (cell.erased) cell.background = background;
    }
  }
  return grid;
}

std::string TmuxTerminal::settled_output() const {
  // tmux passes the pane's output on to the pipe as it reads it; what the
  // capture showed is in the file once the file stops growing.
  const auto path = directory_ / "pane.out";
  std::string output = read_file(path);
  wait_until(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string now = read_file(path);
        const bool settled = now.size() == output.size();
        output = std::move(now);
        return settled;
      },
      std::chrono::milliseconds(1000));
  return output;
}

Cursor TmuxTerminal::cursor() const {
  std::istringstream in(display("#{cursor_x} #{cursor_y}"));
  Cursor where;
  in >> where.column >> where.row;
  return {where.row + 1, where.column + 1};
}

bool TmuxTerminal::cursor_visible() const { return display("#{cursor_flag}") == "1"; }

void TmuxTerminal::resize(int columns, int rows) {
  // What tmux adds or keeps on a resize holds no erase colour of the program.
  output_at_resize_ = settled_output().size();
  tmux({"resize-window", "-t", std::string(session), "-x", std::to_string(columns), "-y",
        std::to_string(rows)});
  columns_ = columns;
  rows_ = rows;
}

void TmuxTerminal::close_pane() { tmux({"kill-pane", "-t", std::string(session)}); }

std::string TmuxTerminal::display(std::string_view format) const {
  return trim_line_end(tmux({"display-message", "-p", "-t", std::string(session), std::string(format)}));
}

bool TmuxTerminal::wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout) {
  // Text needs no erase colour, and finding that colour waits for the
  // pane's output to settle: a timed wait would count that as the program's.
  return wait_until([&] { return captured().contains(utf8); }, timeout);
}

bool TmuxTerminal::wait_for_screen(const std::function<bool(const ScreenGrid&)>& condition,
                                   std::chrono::milliseconds timeout) {
  return wait_until([&] { return condition(screen()); }, timeout);
}

bool TmuxTerminal::wait_for_cursor(Cursor where, std::chrono::milliseconds timeout) {
  return wait_until([&] { return cursor() == where; }, timeout);
}

bool TmuxTerminal::ended() const { return std::filesystem::exists(directory_ / "status"); }

std::optional<int> TmuxTerminal::wait_for_exit(std::chrono::milliseconds timeout) {
  if (!wait_until([&] { return ended(); }, timeout)) return std::nullopt;
  return std::atoi(read_file(directory_ / "status").c_str());
}

std::optional<pid_t> TmuxTerminal::program_pid() const {
  if (ended()) return std::nullopt;
  const pid_t shell = static_cast<pid_t>(std::atol(display("#{pane_pid}").c_str()));
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    if (parent_of(pid) == shell && runs_binary(pid, binary_)) return pid;
  }
  return std::nullopt;
}

bool TmuxTerminal::signal_program(int signal_number) {
  const auto pid = program_pid();
  return pid && ::kill(*pid, signal_number) == 0;
}

std::string TmuxTerminal::stty_before() const {
  return trim_line_end(read_file(directory_ / "stty.before"));
}

std::string TmuxTerminal::stty_after() const {
  return trim_line_end(read_file(directory_ / "stty.after"));
}

std::string TmuxTerminal::error_output() const { return read_file(directory_ / "stderr.txt"); }

}  // namespace qevnet::tests
