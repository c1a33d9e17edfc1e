#include "bench/child_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qevnet::bench {
namespace {

// x86-64 system call numbers that sleep until a descriptor is readable:
// read, poll, select, pselect6, ppoll, epoll_wait, epoll_pwait.
bool waits_for_input(long number) {
  switch (number) {
    case 0: case 7: case 23: case 270: case 271: case 232: case 281:
      return true;
    default:
      return false;
  }
}

std::string read_small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

ChildActivity probe_child(pid_t pid) {
  const std::string text = read_small_file("/proc/" + std::to_string(pid) + "/syscall");
  if (text.empty()) return ChildActivity::gone;
  if (text.rfind("running", 0) == 0) return ChildActivity::running;
  const long number = std::strtol(text.c_str(), nullptr, 10);
  return waits_for_input(number) ? ChildActivity::waiting_for_input : ChildActivity::blocked_elsewhere;
}

long peak_resident_kib(pid_t pid) {
  const std::string status = read_small_file("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

}  // namespace qevnet::bench
