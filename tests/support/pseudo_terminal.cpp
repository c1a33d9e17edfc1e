#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qevnet::tests {

PseudoTerminalPair::PseudoTerminalPair(int rows, int columns) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) throw std::system_error(errno, std::generic_category(), "posix_openpt");
  const char* name = ::grantpt(master_) == 0 && ::unlockpt(master_) == 0 ? ::ptsname(master_) : nullptr;
  if (name != nullptr) {
    terminal_name_ = name;
    terminal_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
  if (terminal_ < 0 || ::ioctl(master_, TIOCSWINSZ, &size) != 0) {
    const int error = errno;
    ::close(master_);
    if (terminal_ >= 0) ::close(terminal_);
    throw std::system_error(error, std::generic_category(), "pseudo-terminal");
  }
}

PseudoTerminalPair::~PseudoTerminalPair() {
  ::close(terminal_);
  ::close(master_);
}

}  // namespace qevnet::tests
