#include "platform/byte_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/signals.h"
#include "platform/wait_terms.h"

namespace qevnet::platform {
namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

ssize_t write_some(const Endpoint& endpoint, std::string_view bytes) {
  if (endpoint.kind == EndpointKind::socket) {
    return ::send(endpoint.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  if (endpoint.write_fd >= 0) return ::write(endpoint.write_fd, bytes.data(), bytes.size());
  // No description of our own: a write no larger than the room that poll
  // promised does not block for long.
  pollfd room{endpoint.fd, POLLOUT, 0};
  if (::poll(&room, 1, 0) == 0) {
    errno = EAGAIN;
    return -1;
  }
  return ::write(endpoint.fd, bytes.data(), std::min<std::size_t>(bytes.size(), 512));
}

}  // namespace

WriteStatus write_within(const Endpoint& endpoint, std::string_view bytes, const WriteLimits& limits) {
  // Nearly every write is taken whole at once: the clock is read only
  // once one is not, and the bounds count from there.
  std::optional<Clock::time_point> start;
  Clock::time_point last_progress;
  while (!bytes.empty()) {
    const ssize_t n = write_some(endpoint, bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      if (start) last_progress = Clock::now();
      continue;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return WriteStatus::gone;
    if (!start) start = last_progress = Clock::now();
    // A request or a time limit due ends the wait, except at the end,
    // whose last bytes have their own bound.
    if (limits.give_way_to_end && (end_requested() || due_now())) return WriteStatus::interrupted;
    int wait = limits.stall_ms - elapsed_ms(last_progress);
    if (wait <= 0) return WriteStatus::gone;
    if (limits.total_ms >= 0) {
      const int left = limits.total_ms - elapsed_ms(*start);
      if (left <= 0) return WriteStatus::out_of_time;
      wait = std::min(wait, left);
    }
    const int fd = endpoint.write_fd >= 0 ? endpoint.write_fd : endpoint.fd;
    const auto woken = wait_until_ready(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(wait),
                                        limits.give_way_to_end);
    if (woken == Woken::hang_up) return WriteStatus::gone;
  }
  return WriteStatus::done;
}

void prepare_writes(Endpoint& endpoint) {
  if (endpoint.fd < 0 || endpoint.write_fd >= 0) return;
  if (endpoint.kind == EndpointKind::terminal || endpoint.kind == EndpointKind::stream) {
    struct stat status {};
    if (::fstat(endpoint.fd, &status) != 0 || S_ISREG(status.st_mode)) return;  // a file takes every write
    // Opening the same terminal or pipe again gives a description of our
    // own: O_NONBLOCK there leaves the shell's untouched.
    const std::string path = "/proc/self/fd/" + std::to_string(endpoint.fd);
    const int flags = (endpoint.kind == EndpointKind::terminal ? O_RDWR | O_NOCTTY : O_WRONLY);
    endpoint.write_fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  }
}

void release_writes(Endpoint& endpoint) {
  if (endpoint.write_fd >= 0) ::close(endpoint.write_fd);
  endpoint.write_fd = -1;
}

ReadStatus read_available(int fd, int timeout_ms, std::uint8_t* buffer, std::size_t size,
                          std::size_t& got) {
  const auto until = timeout_ms < 0 ? std::nullopt
                                    : std::optional(Clock::now() + std::chrono::milliseconds(timeout_ms));
  return read_available_until(fd, until, buffer, size, got);
}

ReadStatus read_available_until(int fd, std::optional<WaitClock::time_point> until, std::uint8_t* buffer,
                                std::size_t size, std::size_t& got) {
  got = 0;
  switch (wait_until_ready(fd, POLLIN, until)) {
    case Woken::ready: break;
    case Woken::request: return ReadStatus::interrupted;
    case Woken::due: return ReadStatus::timeout;
    case Woken::hang_up: return ReadStatus::closed;
  }
  const ssize_t n = ::read(fd, buffer, size);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return ReadStatus::interrupted;
    return ReadStatus::closed;  // EIO: the terminal went away
  }
  if (n == 0) return ReadStatus::closed;
  got = static_cast<std::size_t>(n);
  return ReadStatus::data;
}

}  // namespace qevnet::platform
