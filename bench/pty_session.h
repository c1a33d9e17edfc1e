#pragma once
// Runs a program on a pseudo-terminal of a given size and watches it: the
// bytes it writes, when it goes to sleep waiting for a key, its peak memory.
// Or, as a bulletin board runs a door, on one end of a pair of connected
// sockets handed over as descriptor 3; the session then plays a caller's
// terminal of that size, answering its cursor position requests.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qevnet::bench {

struct ChildSpec {
  std::vector<std::string> argv;         // argv[0] is the program's path
  std::vector<std::string> environment;  // the whole environment, NAME=value
  std::string directory;                 // working directory
};

// What the child wrote up to the point where it waits for a key.
struct Settled {
  std::string output;
  bool waiting = false;                  // false: it ended, or the time limit passed
  std::chrono::nanoseconds since_exec{}; // from execve to the start of that wait
};

struct ChildEnd {
  int status = -1;      // as waitpid reports it
  long max_rss_kib = 0; // getrusage of the child
};

// From now on every program is started through `spawn_probe` (see
// bench/spawn_probe.c), so that wait4's peak memory is the program's own and
// not the harness's forked copy; this process becomes a subreaper to reap
// it. Empty: forked and exec'd directly, as before.
void start_through(const std::string& spawn_probe);

// The descriptor a door's drop file names in a socket session.
inline constexpr int door_socket_descriptor = 3;

enum class Link { pseudo_terminal, door_socket };

class PtySession {
 public:
  PtySession(const ChildSpec& program, int rows, int columns,
             Link link = Link::pseudo_terminal);  // throws std::runtime_error
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads until the child has slept in a wait for input for `quiet`, with
  // nothing more to read; gives up after `limit`.
  Settled read_until_waiting(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
  void send(std::string_view bytes);
  // Appends what can be read now, waiting up to a millisecond for it;
  // false once the other side has closed.
  bool read_some(std::string& out);
  // Waits for the child to end by itself (reading what it writes), killing
  // it after `limit`.
  ChildEnd finish(std::chrono::milliseconds limit);
  // Kills the child now.
  ChildEnd kill();
  pid_t pid() const { return pid_; }

 private:
  bool read_available(std::string& out);  // false: the terminal closed
  ChildEnd reap(bool block);

  void answer_position_requests(const std::string& output, std::size_t from);

  pid_t pid_ = -1;
  int master_ = -1;  // our end: the pseudo-terminal's master, or the caller's socket
  Link link_;
  int rows_, columns_;
  const std::chrono::steady_clock::time_point* exec_time_ = nullptr;  // shared with the child
  bool reaped_ = false;
  ChildEnd end_;
};

// Runs a program to its end with standard input from `input_path` and its
// output thrown away; returns how it ended and its peak memory.
ChildEnd run_with_input_file(const ChildSpec& program, const std::string& input_path);

}  // namespace qevnet::bench
