#include "tests/support/pty_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/process.h"

namespace qevnet::tests {

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                       const std::filesystem::path& directory, const std::filesystem::path& stderr_file) {
  const auto args = c_strings(argv);
  const auto envp = c_strings(environment);
  before_start_ = settings();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    ::setsid();
    const int terminal = pty_.terminal();
    if (::ioctl(terminal, TIOCSCTTY, 0) != 0) ::_exit(126);
    ::dup2(terminal, 0);
    ::dup2(terminal, 1);
    const int err = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err >= 0 ? err : terminal, 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
}

PtyProgram::~PtyProgram() {
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void PtyProgram::type(std::string_view bytes) const {
  if (::write(pty_.master(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("type");
}

std::size_t PtyProgram::offer(std::string_view bytes) const {
  pollfd room{pty_.master(), POLLOUT, 0};
  if (::poll(&room, 1, 0) <= 0) return 0;
  const int flags = ::fcntl(pty_.master(), F_GETFL);
  ::fcntl(pty_.master(), F_SETFL, flags | O_NONBLOCK);
  const ssize_t n = ::write(pty_.master(), bytes.data(), bytes.size());
  ::fcntl(pty_.master(), F_SETFL, flags);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool PtyProgram::read_until(std::string_view text, std::chrono::milliseconds how_long) {
  const auto until = std::chrono::steady_clock::now() + how_long;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < until) {
    if (!text.empty() && output_.find(text) != std::string::npos) return true;
    pollfd ready{pty_.master(), POLLIN, 0};
    if (::poll(&ready, 1, 10) <= 0) continue;
    const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
    if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
  }
  return !text.empty() && output_.find(text) != std::string::npos;
}

int PtyProgram::unread_bytes() const {
  int count = 0;
  ::ioctl(pty_.master(), FIONREAD, &count);
  return count;
}

termios PtyProgram::settings() const {
  termios now{};
  ::tcgetattr(pty_.terminal(), &now);
  return now;
}

std::optional<int> PtyProgram::wait_for_exit(std::chrono::milliseconds timeout) {
  if (reaped_) return std::nullopt;
  const auto status = wait_child(pid_, timeout);
  reaped_ = true;  // wait_child kills and reaps what did not end in time
  return status;
}

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace qevnet::tests
