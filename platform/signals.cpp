#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace qevnet::platform {
namespace {

SignalFlags flags;

// Read by the crash handler. `armed` is cleared while the rest is changed.
struct EmergencyRestore {
  std::atomic<bool> armed{false};
  int settings_fd = -1;
  termios settings{};
  int display_fd = -1;
  std::array<char, 128> leave{};
  std::size_t leave_size = 0;
};
EmergencyRestore emergency;

// The self-pipe: handlers write a byte, waits poll the read end.
std::array<int, 2> wakeup{-1, -1};

constexpr std::array request_signals{SIGINT, SIGHUP, SIGTERM, SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::array crash_signals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction saved_request[request_signals.size()];
struct sigaction saved_crash[crash_signals.size()];
struct sigaction saved_pipe;
struct sigaction saved_file_size;

void wake_up() {
  const int saved_errno = errno;
  const char byte = 1;
  if (wakeup[1] >= 0) {
    [[maybe_unused]] auto n = ::write(wakeup[1], &byte, 1);  // a full pipe is awake already
  }
  errno = saved_errno;
}

void on_request(int signal_number) {
  switch (signal_number) {
    case SIGINT: flags.interrupt = true; break;
    case SIGHUP:
    case SIGTERM: flags.hang_up = true; break;
    case SIGTSTP: flags.stop = true; break;
    case SIGCONT: flags.resumed = true; break;
    case SIGWINCH: flags.resized = true; break;
    default: return;
  }
  flags.attention = true;
  wake_up();
}

void on_crash(int signal_number) {
  if (emergency.armed.load()) {
    ::tcsetattr(emergency.settings_fd, TCSANOW, &emergency.settings);
    [[maybe_unused]] auto n = ::write(emergency.display_fd, emergency.leave.data(), emergency.leave_size);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install(int signal_number, void (*handler)(int), struct sigaction* saved) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or poll must return
  ::sigaction(signal_number, &action, saved);
}

bool was_ignored(const struct sigaction& saved) { return saved.sa_handler == SIG_IGN; }

void open_wakeup_pipe() {
  if (wakeup[0] >= 0) return;
  if (::pipe2(wakeup.data(), O_CLOEXEC | O_NONBLOCK) != 0) wakeup = {-1, -1};
}

void close_wakeup_pipe() {
  for (int& fd : wakeup) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

SignalFlags& signal_flags() { return flags; }

int signal_wakeup_fd() { return wakeup[0]; }

void drain_signal_wakeups() {
  char buffer[64];
  while (wakeup[0] >= 0 && ::read(wakeup[0], buffer, sizeof buffer) > 0) {
  }
}

void set_emergency_restore(int settings_fd, const termios& settings, int display_fd,
                           std::string_view leave_bytes) {
  emergency.armed = false;
  emergency.settings_fd = settings_fd;
  emergency.settings = settings;
  emergency.display_fd = display_fd;
  emergency.leave_size = std::min(leave_bytes.size(), emergency.leave.size());
  std::memcpy(emergency.leave.data(), leave_bytes.data(), emergency.leave_size);
  emergency.armed = true;
}

void clear_emergency_restore() { emergency.armed = false; }

void install_signal_handlers() {
  open_wakeup_pipe();
  for (std::size_t i = 0; i < request_signals.size(); ++i) {
    install(request_signals[i], on_request, &saved_request[i]);
    if (was_ignored(saved_request[i]) && request_signals[i] != SIGCONT && request_signals[i] != SIGWINCH)
      ::sigaction(request_signals[i], &saved_request[i], nullptr);
  }
  for (std::size_t i = 0; i < crash_signals.size(); ++i)
    install(crash_signals[i], on_crash, &saved_crash[i]);
  install(SIGPIPE, SIG_IGN, &saved_pipe);
  // Past the file size limit a write must fail with EFBIG ("Disk full"),
  // not kill the run with the answers still buffered.
  install(SIGXFSZ, SIG_IGN, &saved_file_size);
}

void restore_signal_handlers() {
  for (std::size_t i = 0; i < request_signals.size(); ++i)
    ::sigaction(request_signals[i], &saved_request[i], nullptr);
  for (std::size_t i = 0; i < crash_signals.size(); ++i)
    ::sigaction(crash_signals[i], &saved_crash[i], nullptr);
  ::sigaction(SIGPIPE, &saved_pipe, nullptr);
  ::sigaction(SIGXFSZ, &saved_file_size, nullptr);
  close_wakeup_pipe();
}

void stop_process_now() {
  struct sigaction ours {};
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  install(SIGTSTP, on_request, &ours);
}

}  // namespace qevnet::platform
