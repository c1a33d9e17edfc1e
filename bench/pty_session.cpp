/*
 * Starts a program on a pseudo-terminal or a socket pair, then follows it through its output and
 * its sleep state until it is reaped. The child side of a fork ends in exec_child; the parent side
 * passes through program_started, which yields the pid that later probes, signals and waits use.
 * With a spawner set, a pipe carries that pid and the exec time back; otherwise the exec time
 * comes through a shared mapping. Reading never blocks, because the constructor makes the
 * session's descriptor non-blocking. Once the child is reaped, its end is stored and its pid is
 * not used for signals or waits again.
 */
#include "bench/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/prctl.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include "bench/child_probe.h"
#include "tests/support/process.h"

namespace qevnet::bench {
namespace {

using Clock = std::chrono::steady_clock;

std::string spawner;  // empty: programs are exec'd directly

// Where the spawner reports the pid and exec time of the program it started.
struct Report {
  int read_end = -1, write_end = -1;
};

Report open_report() {
  Report report;
  // Both ends stay -1 without a spawner, and the later steps test for that to tell the two ways of
  // starting apart.
  if (spawner.empty()) return report;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  report.read_end = ends[0], report.write_end = ends[1];
  return report;
}

// In the child: never returns.
[[noreturn]] void exec_child(const ChildSpec& program, Clock::time_point* exec_time, const Report& report = {}) {
  if (!program.directory.empty() && ::chdir(program.directory.c_str()) != 0) ::_exit(126);
  std::vector<std::string> words = program.argv;
  if (report.write_end >= 0) {
    // Above the descriptors a program is handed (0-2, a door's 3).
    const int kept = ::fcntl(report.write_end, F_DUPFD, 10);
    if (kept < 0) ::_exit(126);
    // The spawner becomes argv[0] and so the file that is exec'd, followed by the descriptor
    // number and the program's own words, for instance spawner, 10, program, arguments. The
    // F_DUPFD copy has no close-on-exec flag, so it is still open after execve.
    words.insert(words.begin(), {spawner, std::to_string(kept)});
  }
  auto argv = tests::c_strings(words);
  auto envp = tests::c_strings(program.environment);
  // Taken after the argument arrays are built, so their cost stays out of the measured time. The
  // pointer leads into shared memory, which is how the harness sees the value.
  if (exec_time) *exec_time = Clock::now();
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// In the harness, after forking the spawner: the program's pid, its exec
// time written to `exec_time`. Without a spawner, `forked` itself.
pid_t program_started(pid_t forked, Report& report, Clock::time_point* exec_time) {
  if (report.read_end < 0) return forked;
  ::close(report.write_end);
  std::int64_t said[3] = {};
  std::size_t got = 0;
  // Collects 24 bytes, the pid, seconds and nanoseconds, across short reads. A spawner that dies
  // early gives end of file here only because the harness closed its own write end first;
  // otherwise this read would hang.
  while (got < sizeof said) {
    const ssize_t n = ::read(report.read_end, reinterpret_cast<char*>(said) + got, sizeof said - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(report.read_end);
  // Reaps the spawner itself. With it gone, the program is an orphan that passes to this process
  // as subreaper, which is what lets wait_for collect it later.
  int status = 0;
  while (::waitpid(forked, &status, 0) < 0 && errno == EINTR) {
  }
  // Checked only now, so that a failed start leaves neither an open pipe nor an unreaped spawner
  // behind.
  if (got != sizeof said) throw std::runtime_error("spawn probe did not start the program");
  if (exec_time) {
    *exec_time = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(said[1]) + std::chrono::nanoseconds(said[2])));
  }
  return static_cast<pid_t>(said[0]);
}

// With WNOHANG and a child still running, wait4 returns 0: `reaped` stays as it was and the status
// stays -1. ru_maxrss is in KiB on Linux.
ChildEnd wait_for(pid_t pid, int options, bool& reaped) {
  ChildEnd end;
  rusage usage{};
  pid_t got;
  do {
    got = ::wait4(pid, &end.status, options, &usage);
  } while (got < 0 && errno == EINTR);
  if (got == pid) {
    reaped = true;
    end.max_rss_kib = usage.ru_maxrss;
  }
  return end;
}

}  // namespace

void start_through(const std::string& spawn_probe) {
  spawner = spawn_probe;
  if (!spawner.empty() && ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) throw std::runtime_error("subreaper refused");
}

PtySession::PtySession(const ChildSpec& program, int rows, int columns, Link link)
    : link_(link), rows_(rows), columns_(columns) {
  // MAP_SHARED lets the child's write reach the parent after the fork; ordinary memory would be
  // copied and the parent would keep seeing the initial value.
  void* shared = ::mmap(nullptr, sizeof(Clock::time_point), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) throw std::runtime_error("mmap failed");
  auto* exec_time = new (shared) Clock::time_point{};
  exec_time_ = exec_time;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  Report report = open_report();
  if (link == Link::pseudo_terminal && report.read_end >= 0) {
    // The spawner's child makes the terminal its controlling one, in a
    // session of its own; the spawner itself must not lead one, or its end
    // would hang the terminal up.
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(slave, 0), ::dup2(slave, 1), ::dup2(slave, 2);
      if (slave > 2) ::close(slave);
      exec_child(program, exec_time, report);
    }
    ::close(slave);
  } else if (link == Link::pseudo_terminal) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) exec_child(program, exec_time);
  } else {
    // Close-on-exec keeps the harness's end out of the program, which would otherwise hold its own
    // peer open and not see the caller hang up.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::setsid();
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
      ::dup2(ends[1], door_socket_descriptor);  // inherited: dup2 leaves close-on-exec off
      exec_child(program, exec_time, report);
    }
    ::close(ends[1]);
    master_ = ends[0];
  }
  // From here `pid_` is the program itself; under a spawner the forked pid has already been
  // reaped.
  pid_ = program_started(pid_, report, exec_time);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// The child is killed and reaped before its terminal or socket is closed.
PtySession::~PtySession() {
  if (!reaped_) kill();
  if (master_ >= 0) ::close(master_);
  ::munmap(const_cast<Clock::time_point*>(exec_time_), sizeof(Clock::time_point));
}

// Drains all that is ready and returns true while the link is open. Bytes may have been appended
// even when it returns false, so callers look at the size first.
bool PtySession::read_available(std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;  // EIO: every slave side is closed
  }
}

Settled PtySession::read_until_waiting(std::chrono::milliseconds quiet,
                                       std::chrono::milliseconds limit) {
  Settled result;
  const auto start = Clock::now();
  auto last_output = start;
  bool waiting = false;  // the child has been seen asleep since the last output
  Clock::time_point wait_start{};
  for (;;) {
    const std::size_t before = result.output.size();
    const bool open = read_available(result.output);
    const auto now = Clock::now();
    if (result.output.size() != before) {
      answer_position_requests(result.output, before);
      last_output = now;
      waiting = false;
      // Reads again at once. If the link closed right after this output, the next pass finds
      // nothing new and returns then.
      continue;
    }
    if (!open) return result;
    const ChildActivity activity = probe_child(pid_);
    if (activity == ChildActivity::gone) return result;
    if (activity == ChildActivity::waiting_for_input) {
      // The start of the sleep is kept from its first sighting, so the quiet period is not counted
      // in the result. With `quiet` at 50 ms and sleep seen 12 ms after exec, the call returns at
      // about 62 ms and reports 12 ms.
      if (!waiting) waiting = true, wait_start = now;
      if (now - wait_start >= quiet && now - last_output >= quiet) {
        result.waiting = true;
        result.since_exec = std::chrono::duration_cast<std::chrono::nanoseconds>(wait_start - *exec_time_);
        return result;
      }
    } else {
      waiting = false;
    }
    if (now - start > limit) return result;
    // Spin while the child works, so that the start of its wait is seen
    // within microseconds; nap once it sleeps.
    if (waiting) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

// A caller's terminal answers where its cursor is, as the size it has.
void PtySession::answer_position_requests(const std::string& output, std::size_t from) {
  if (link_ != Link::door_socket) return;
  const std::string_view request = "\x1b[6n";
  // Steps back three bytes to catch a request split across two reads. With `from` at 10 the search
  // starts at 7, so a match must include at least one new byte and no request is answered twice.
  const std::size_t look_from = from >= request.size() ? from - request.size() + 1 : 0;
  for (auto at = output.find(request, look_from); at != std::string::npos; at = output.find(request, at + 1)) {
    send("\x1b[" + std::to_string(rows_) + ";" + std::to_string(columns_) + "R");
  }
}

bool PtySession::read_some(std::string& out) {
  pollfd readable{master_, POLLIN, 0};
  ::poll(&readable, 1, 1);
  const std::size_t before = out.size();
  const bool open = read_available(out);
  answer_position_requests(out, before);
  return open;
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    // A full buffer is retried until the other side reads; on other errors the rest of the bytes
    // is dropped.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

ChildEnd PtySession::reap(bool block) {
  if (!reaped_) {
    // Stored only on success, so later calls return the same end without waiting on a pid that the
    // system may have given to another process.
    const ChildEnd end = wait_for(pid_, block ? 0 : WNOHANG, reaped_);
    if (reaped_) end_ = end;
  }
  return end_;
}

ChildEnd PtySession::finish(std::chrono::milliseconds limit) {
  const auto start = Clock::now();
  std::string ignored;
  while (!reaped_ && Clock::now() - start < limit) {
    ignored.clear();
    // Keeps emptying the link, since a child blocked on a full output buffer could not end by
    // itself.
    read_available(ignored);
    reap(false);
    if (!reaped_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return reaped_ ? end_ : kill();
}

ChildEnd PtySession::kill() {
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  return end_;
}

ChildEnd run_with_input_file(const ChildSpec& program, const std::string& input_path) {
  Report report = open_report();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Opened before exec_child changes directory, so a relative path is resolved against the
    // harness's directory, not the program's.
    const int input = ::open(input_path.c_str(), O_RDONLY);
    const int null = ::open("/dev/null", O_WRONLY);
    // Without a spawner this shows up as exit status 126; with one, the pipe closes empty and
    // program_started throws.
    if (input < 0 || null < 0) ::_exit(126);
    ::dup2(input, 0), ::dup2(null, 1), ::dup2(null, 2);
    ::setsid();  // no controlling terminal: nothing reaches the bench's own
    exec_child(program, nullptr, report);
  }
  pid = program_started(pid, report, nullptr);
  bool reaped = false;
  return wait_for(pid, 0, reaped);
}

}  // namespace qevnet::bench
