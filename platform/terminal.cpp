/*
 * Finds the terminal, switches it into raw mode and back, and moves bytes to and from it. A
 * TerminalDevice carries the state between calls: enter_raw_mode keeps the settings it found
 * there, and leave_raw_mode puts them back. Raw mode has to be left before close_terminal, which
 * may close the very descriptor whose settings were changed.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace qevnet::platform {
namespace {

bool set_settings(int fd, const termios& settings) {
  // TCSADRAIN waits for written output to go out first, and a signal can cut that wait short.
  while (::tcsetattr(fd, TCSADRAIN, &settings) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

termios raw_from(const termios& saved, bool keys_come_from_here) {
  termios raw = saved;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN);
  if (keys_come_from_here) {
    // Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q and Ctrl+\ must arrive as bytes.
    raw.c_lflag &= ~ISIG;
    raw.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK);
  }
  // With OPOST off, a newline no longer brings a carriage return with it.
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

TerminalDevice open_terminal(bool stdin_is_terminal, bool stdout_is_terminal) {
  TerminalDevice device;
  if (stdin_is_terminal) device.input_fd = STDIN_FILENO;
  if (stdout_is_terminal) {
    device.display_fd = STDOUT_FILENO;
  } else {
    // Output is redirected, so the controlling terminal is opened instead; without one, display_fd
    // stays -1 and nothing is owned.
    device.display_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    device.owns_display_fd = device.display_fd >= 0;
  }
  return device;
}

void close_terminal(TerminalDevice& device) {
  if (device.owns_display_fd) ::close(device.display_fd);
  device.display_fd = -1;
  device.owns_display_fd = false;
}

void enter_raw_mode(TerminalDevice& device) {
  if (device.raw) return;
  const int fd = device.input_fd >= 0 ? device.input_fd : device.display_fd;
  if (fd < 0 || ::tcgetattr(fd, &device.saved) != 0) return;
  device.raw_settings = raw_from(device.saved, device.input_fd >= 0);
  if (!set_settings(fd, device.raw_settings)) return;
  // Recorded only after success, so leave_raw_mode never applies settings that were not read.
  device.raw_fd = fd;
  device.raw = true;
}

void reapply_raw_mode(TerminalDevice& device) {
  if (device.raw) set_settings(device.raw_fd, device.raw_settings);
}

void leave_raw_mode(TerminalDevice& device) {
  if (!device.raw) return;
  set_settings(device.raw_fd, device.saved);
  device.raw = false;
}

TerminalSize terminal_size(const TerminalDevice& device) {
  winsize size{};
  if (device.display_fd >= 0 && ::ioctl(device.display_fd, TIOCGWINSZ, &size) == 0 &&
      size.ws_row > 0 && size.ws_col > 0) {
    return {size.ws_row, size.ws_col};
  }
  return {};
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take only part of the bytes; the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ReadStatus read_available(int fd, int timeout_ms, std::uint8_t* buffer, std::size_t size,
                          std::size_t& got) {
  got = 0;
  pollfd wanted[2] = {{fd, POLLIN, 0}, {signal_wakeup_fd(), POLLIN, 0}};
  const int ready = ::poll(wanted, wanted[1].fd >= 0 ? 2 : 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? ReadStatus::interrupted : ReadStatus::closed;
  if (ready == 0) return ReadStatus::timeout;
  // The signal goes first: keys that arrived with it stay unread for the next call.
  if (wanted[1].revents & POLLIN) {
    drain_signal_wakeups();
    return ReadStatus::interrupted;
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

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace qevnet::platform
