#pragma once
// Consoles for runs inside the test process: keys from a file or typed on a
// pseudo-terminal, printed text into a file, the log into a file. The run
// is the real one; only the endpoints are the test's.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/endpoints.h"
#include "platform/file_test_support.h"
#include "runframe/console_options.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/scratch_directory.h"

namespace qevnet::runframe::testing {

// A file of the test's own, opened once for the run.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& content = "") : path_(directory_ / "file") {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot create " + path_.string());
    if (!content.empty() && ::write(fd_, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
      throw std::runtime_error("write");
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~ScratchFile() { ::close(fd_); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  int fd() const { return fd_; }
  std::string content() const { return platform::testing::read_file(path_.string()); }

 private:
  const qevnet::tests::ScratchDirectory directory_{"qevnet-run"};
  std::filesystem::path path_;
  int fd_ = -1;
};

// A pseudo-terminal whose other side the test plays: everything the run
// sends is collected by a reader thread, and keys can be typed at any time.
// It has a window size, as a terminal emulator's has, so the run never
// needs to ask the terminal for one.
class PseudoTerminal {
 public:
  PseudoTerminal() : reader_([this] { read_until_stopped(); }) {}
  ~PseudoTerminal() {
    stop_ = true;
    reader_.join();
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int terminal_fd() const { return pair_.terminal(); }
  void type(std::string_view bytes) const {
    if (::write(pair_.master(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("type");
  }
  std::string output() const {
    std::lock_guard lock(mutex_);
    return output_;
  }
  // Whether `text` has come within `seconds`.
  bool wait_for(std::string_view text, double seconds = 10) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  void read_until_stopped() {
    char buffer[4096];
    while (!stop_) {
      pollfd ready{pair_.master(), POLLIN, 0};
      if (::poll(&ready, 1, 10) <= 0) continue;
      const ssize_t n = ::read(pair_.master(), buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard lock(mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  const qevnet::tests::PseudoTerminalPair pair_;  // 25 x 80
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string output_;
  std::thread reader_;
};

inline platform::Endpoint stream_endpoint(int fd) { return {fd, platform::EndpointKind::stream, false}; }
inline platform::Endpoint terminal_endpoint(int fd) { return {fd, platform::EndpointKind::terminal, false}; }

// Keys from `keys` and printed text into `printed`: both redirected, no screen.
inline platform::ConsoleEndpoints redirected_console(const ScratchFile& keys, const ScratchFile& printed,
                                                     const ScratchFile& log) {
  platform::ConsoleEndpoints endpoints;
  endpoints.keys = stream_endpoint(keys.fd());
  endpoints.print = stream_endpoint(printed.fd());
  endpoints.log = stream_endpoint(log.fd());
  endpoints.keys_redirected = true;
  endpoints.print_redirected = true;
  return endpoints;
}

// Everything on the terminal, as a program started from a shell has it.
inline platform::ConsoleEndpoints terminal_console(const PseudoTerminal& terminal, const ScratchFile& log) {
  platform::ConsoleEndpoints endpoints;
  endpoints.screen = terminal_endpoint(terminal.terminal_fd());
  endpoints.keys = terminal_endpoint(terminal.terminal_fd());
  endpoints.log = stream_endpoint(log.fd());
  return endpoints;
}

// A painted screen on a UTF-8 terminal of 16 colours, no time limits.
inline ConsoleOptions ordinary_options() { return {}; }

}  // namespace qevnet::runframe::testing
