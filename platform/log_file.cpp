#include "platform/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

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

long current_process_id() { return static_cast<long>(::getpid()); }

std::string signal_abbreviation(int signal_number) {
  if (const char* name = ::sigabbrev_np(signal_number)) return name;
  return std::to_string(signal_number);
}

}  // namespace qevnet::platform
