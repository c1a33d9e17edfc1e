#include "platform/terminal_modes.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace qevnet::platform {
namespace {

// At once: waiting for output to drain would hang on a terminal whose
// reader stopped, and the settings only concern what is written later.
bool set_settings(int fd, const termios& settings) {
  while (::tcsetattr(fd, TCSANOW, &settings) != 0) {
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
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

void enter_raw_mode(TerminalModes& modes) {
  if (modes.raw || modes.fd < 0 || ::tcgetattr(modes.fd, &modes.saved) != 0) return;
  modes.raw_settings = raw_from(modes.saved, modes.keys_come_from_here);
  modes.raw = set_settings(modes.fd, modes.raw_settings);
  int queued = 0;
  if (modes.raw && modes.keys_come_from_here && (modes.saved.c_iflag & ICRNL) && !(modes.saved.c_iflag & INLCR) &&
      ::ioctl(modes.fd, FIONREAD, &queued) == 0 && queued > 0) {
    modes.typed_before_raw = static_cast<std::size_t>(queued);
  }
}

void reapply_raw_mode(const TerminalModes& modes) {
  if (modes.raw) set_settings(modes.fd, modes.raw_settings);
}

void leave_raw_mode(TerminalModes& modes) {
  if (!modes.raw) return;
  set_settings(modes.fd, modes.saved);
  modes.raw = false;
}

std::optional<TerminalSize> terminal_size(int fd) {
  winsize size{};
  if (fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    return TerminalSize{size.ws_row, size.ws_col};
  }
  return std::nullopt;
}

}  // namespace qevnet::platform
