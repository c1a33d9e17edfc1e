#pragma once
// Starting other programs without a shell in between: tmux for the
// terminal tests, and the program itself with its standard streams on files.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qevnet::tests {

struct CommandResult {
  int status = -1;     // exit status, or 128 + signal when killed
  std::string output;  // standard output and standard error together
};

// Runs `argv` to its end with `environment` (NAME=value entries) and
// standard input from /dev/null.
CommandResult run_command(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment);

struct ChildSpec {
  std::vector<std::string> argv;
  std::vector<std::string> environment;     // NAME=value; nothing else is passed
  std::filesystem::path working_directory;
  std::filesystem::path stdin_file;         // empty: /dev/null, unless stdin_fd
  int stdin_fd = -1;                        // e.g. a pipe's read end (close-on-exec)
  std::filesystem::path stdout_file;        // empty: /dev/null
  std::filesystem::path stderr_file;        // empty: /dev/null
  bool new_session = true;                  // setsid: no controlling terminal
};

// This process's own environment (NAME=value entries), for a child that is
// to see what the test sees.
std::vector<std::string> inherited_environment();

// Starts a child as `program` says; throws when fork fails.
pid_t spawn_child(const ChildSpec& program);

// Waits for the child; nothing when it has not ended within `timeout`
// (it is then killed and reaped).
std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds timeout);

// The state letter of /proc/<pid>/stat (R running, S sleeping, T stopped,
// ...), or nothing when there is no such process.
std::optional<char> process_state(pid_t pid);
// Whether the process has ended: gone, or a zombie nobody has reaped yet.
// Read straight from /proc, so that a test times the program's end and not
// the work of whoever records it.
bool process_ended(pid_t pid);

// The fields of /proc/<pid>/stat behind the command name (state, parent,
// process group, session, ...); empty when there is no such process.
std::vector<std::string> stat_fields(pid_t pid);

// For a child between fork and exec, which may make async-signal-safe calls
// only:
// Opens `file` (empty: /dev/null) onto descriptor `target_fd`; the child
// ends with status 126 when it cannot.
void open_onto(int target_fd, const std::filesystem::path& file, int flags);
// Closes every descriptor above the standard three but `keep` (-1: none).
// `open_max`, sysconf(_SC_OPEN_MAX) asked before the fork, bounds the
// closing one by one where close_range is missing.
void close_other_descriptors(int keep, long open_max);

// The null-ended pointer array execve wants; valid while `strings` is.
std::vector<char*> c_strings(const std::vector<std::string>& strings);

// The exit status as run_command reports it.
int decode_wait_status(int status);

}  // namespace qevnet::tests
