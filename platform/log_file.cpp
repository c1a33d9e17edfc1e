#include "platform/log_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/byte_io.h"
#include "platform/signals.h"

namespace qevnet::platform {

std::variant<Endpoint, std::string> open_log_file(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::system_category().message(errno);
  // Written as a stream whatever it is: a sysop who names a terminal here
  // (a window kept for watching) asked for the lines there.
  return Endpoint{fd, EndpointKind::stream, true};
}

void append_log_line(const Endpoint& log, std::string_view line) {
  // A reader that went away must not end the run: with the signal ignored
  // the write fails by itself, else the signal is held and taken here.
  if (broken_pipes_ignored()) {
    write_within(log, line, {1000, 1000, false});
    return;
  }
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  write_within(log, line, {1000, 1000, false});
  sigpending(&pending);
  if (!was_pending && sigismember(&pending, SIGPIPE) == 1) {
    const timespec now{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &now);  // ours: taken, so that unblocking does not deliver it
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

long current_process_id() { return static_cast<long>(::getpid()); }

std::string signal_abbreviation(int signal_number) {
  if (const char* name = ::sigabbrev_np(signal_number)) return name;
  return std::to_string(signal_number);
}

}  // namespace qevnet::platform
