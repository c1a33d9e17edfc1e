#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace qevnet::platform {
namespace {

SignalFlags flags;

// Read by the crash handler; written only before handlers are installed
// and after they are removed.
struct EmergencyRestore {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  termios settings{};
  std::array<char, 128> leave{};
  std::size_t leave_size = 0;
};
EmergencyRestore emergency;

constexpr std::array request_signals{SIGINT, SIGHUP, SIGTERM, SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::array crash_signals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
struct sigaction saved_request[request_signals.size()];
struct sigaction saved_crash[crash_signals.size()];
struct sigaction saved_pipe;
struct sigaction saved_file_size;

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
}

void on_crash(int signal_number) {
  if (emergency.armed) {
    ::tcsetattr(emergency.fd, TCSANOW, &emergency.settings);
    [[maybe_unused]] auto n = ::write(emergency.fd, emergency.leave.data(), emergency.leave_size);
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

}  // namespace

SignalFlags& signal_flags() { return flags; }

void set_emergency_restore(int fd, const termios& settings, std::string_view leave_bytes) {
  emergency.armed = 0;
  emergency.fd = fd;
  emergency.settings = settings;
  emergency.leave_size = std::min(leave_bytes.size(), emergency.leave.size());
  std::memcpy(emergency.leave.data(), leave_bytes.data(), emergency.leave_size);
  emergency.armed = 1;
}

void clear_emergency_restore() { emergency.armed = 0; }

void install_signal_handlers() {
  for (std::size_t i = 0; i < request_signals.size(); ++i)
    install(request_signals[i], on_request, &saved_request[i]);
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
}

void stop_process_now() {
  struct sigaction ours {};
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  install(SIGTSTP, on_request, &ours);
}

}  // namespace qevnet::platform
