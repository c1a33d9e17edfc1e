#include "platform/endpoints.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/file_system.h"

namespace qevnet::platform {

EndpointKind endpoint_kind(int fd) {
  if (fd < 0) return EndpointKind::none;
  if (::isatty(fd) == 1) return EndpointKind::terminal;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return EndpointKind::none;
  if (S_ISSOCK(status.st_mode)) return EndpointKind::socket;
  return EndpointKind::stream;
}

namespace {

bool same_file(int a, int b) {
  const auto first = identity_of(a);
  return first && first == identity_of(b);
}

// Whether two endpoints are different files; two of different kinds are,
// without asking the system.
bool different_files(const Endpoint& a, const Endpoint& b) { return a.kind != b.kind || !same_file(a.fd, b.fd); }

}  // namespace

ConsoleEndpoints standard_endpoints() {
  ConsoleEndpoints endpoints;
  endpoints.keys = {STDIN_FILENO, endpoint_kind(STDIN_FILENO), false};
  endpoints.keys_redirected = endpoints.keys.kind != EndpointKind::terminal;
  const Endpoint out{STDOUT_FILENO, endpoint_kind(STDOUT_FILENO), false};
  endpoints.print_redirected = out.kind != EndpointKind::terminal;
  if (!endpoints.print_redirected) {
    endpoints.screen = out;
  } else {
    endpoints.print = out;
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) endpoints.screen = {tty, EndpointKind::terminal, true};
  }
  // The log is for an operator reading standard error apart from the
  // screen and from the printed texts: not when it is either of them.
  const Endpoint err{STDERR_FILENO, endpoint_kind(STDERR_FILENO), false};
  if (err.kind != EndpointKind::terminal && different_files(err, out)) endpoints.log = err;
  return endpoints;
}

DescriptorCheck check_descriptor(int fd) {
  if (fd < 0 || ::fcntl(fd, F_GETFD) == -1) return DescriptorCheck::not_open;
  switch (endpoint_kind(fd)) {
    case EndpointKind::terminal: return DescriptorCheck::terminal;
    case EndpointKind::socket: break;
    case EndpointKind::none:
    case EndpointKind::stream: return DescriptorCheck::other;
  }
  int type = 0;
  socklen_t size = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) {
    return DescriptorCheck::datagram_socket;
  }
  int listening = 0;
  size = sizeof listening;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0) {
    return DescriptorCheck::listening_socket;
  }
  sockaddr_storage peer{};
  size = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return DescriptorCheck::unconnected_socket;
  return DescriptorCheck::connection;
}

bool standard_input_is_a_terminal() { return endpoint_kind(STDIN_FILENO) == EndpointKind::terminal; }

std::optional<ConsoleEndpoints> standard_connection_endpoints() {
  return door_endpoints(DoorLink::socket, STDIN_FILENO);
}

std::optional<ConsoleEndpoints> door_endpoints(DoorLink link, int fd, std::optional<DescriptorCheck> found) {
  ConsoleEndpoints endpoints;
  switch (link) {
    case DoorLink::standard_streams:
      endpoints.keys = {STDIN_FILENO, endpoint_kind(STDIN_FILENO), false};
      endpoints.screen = {STDOUT_FILENO, endpoint_kind(STDOUT_FILENO), false};
      if (endpoints.keys.kind == EndpointKind::none || endpoints.screen.kind == EndpointKind::none) {
        return std::nullopt;
      }
      break;
    case DoorLink::terminal_device:
    case DoorLink::socket: {
      const DescriptorCheck wanted = link == DoorLink::socket ? DescriptorCheck::connection : DescriptorCheck::terminal;
      if ((found ? *found : check_descriptor(fd)) != wanted) return std::nullopt;
      // What the check found: a connection is a socket, a terminal a terminal.
      const EndpointKind kind = link == DoorLink::socket ? EndpointKind::socket : EndpointKind::terminal;
      endpoints.keys = endpoints.screen = {fd, kind, false};
      break;
    }
  }
  const Endpoint err{STDERR_FILENO, endpoint_kind(STDERR_FILENO), false};
  if (err.kind != EndpointKind::terminal && different_files(err, endpoints.screen)) endpoints.log = err;
  return endpoints;
}

void close_endpoints(ConsoleEndpoints& endpoints) {
  for (Endpoint* endpoint : {&endpoints.screen, &endpoints.keys, &endpoints.print, &endpoints.log}) {
    if (endpoint->owned && endpoint->fd >= 0) ::close(endpoint->fd);
    *endpoint = Endpoint{};
  }
}

void fill_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number, which is this one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace qevnet::platform
