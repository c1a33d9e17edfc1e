#pragma once
// Where the console is: the descriptor that shows the screen, the one keys
// come from, the one the print stream goes to and the one for the operator's
// log line, and what each of them is. Chosen once, at the start of a run;
// nothing above this layer names a descriptor.
#include <optional>

namespace qevnet::platform {

enum class EndpointKind {
  none,      // nothing there: the screen is not drawn, no keys come
  terminal,  // a terminal device with its driver (termios)
  stream,    // a file or a pipe
  socket,    // a connection: bytes as on a terminal, but no driver to set
};

struct Endpoint {
  int fd = -1;
  EndpointKind kind = EndpointKind::none;
  bool owned = false;   // opened for the run; closed with the endpoints
  int write_fd = -1;    // a non-blocking description of its own for writes, if any
};

struct ConsoleEndpoints {
  Endpoint screen;  // where the screen is drawn
  Endpoint keys;    // where keys come from, typed or read from a file
  Endpoint print;   // where printed texts go when they are not shown on the screen
  Endpoint log;     // the operator's one-line notes; none when it would land on the
                    // screen or among the printed texts
  // The two console redirection flags: keys are bytes of a file or a pipe
  // (not typed), and printed texts go to `print` instead of the screen.
  bool keys_redirected = false;
  bool print_redirected = false;
};

EndpointKind endpoint_kind(int fd);

// The console of a program started from a shell: the screen on standard
// output when that is a terminal, else on the controlling terminal if there
// is one; keys from standard input; printed texts to standard output when it
// is redirected; the log on standard error when that is neither a terminal
// nor the file standard output goes to.
ConsoleEndpoints standard_endpoints();

// How a bulletin board hands a door its caller.
enum class DoorLink {
  standard_streams,  // standard input and output (most often a pseudo-terminal)
  terminal_device,   // a terminal device's descriptor (a serial line)
  socket,            // the caller's connection
};

// What a descriptor that a board says reaches its caller turns out to be.
enum class DescriptorCheck {
  not_open,            // nothing there: not inherited (close-on-exec), or never opened
  connection,          // a connected stream socket
  listening_socket,    // a socket that accepts connections
  datagram_socket,     // a socket of another type than a stream (UDP, say)
  unconnected_socket,  // a stream socket that is connected to nothing
  terminal,            // a terminal device
  other,               // a file, a pipe, a device
};

DescriptorCheck check_descriptor(int fd);

bool standard_input_is_a_terminal();

// The console of a door: the caller's terminal, always, whatever the
// descriptors are (there may be no driver to set: keys then arrive as raw
// bytes, and the screen goes out as on a terminal). Nothing when `fd` is
// not open, or not what `link` says it is (a socket must be a connection).
// `found`: what check_descriptor said of `fd` just before, when the caller
// asked already.
std::optional<ConsoleEndpoints> door_endpoints(DoorLink link, int fd,
                                               std::optional<DescriptorCheck> found = std::nullopt);

// The console of a caller whose connection is standard input and output (a
// telnet service started by inetd or a socket unit): nothing when standard
// input is not a connected stream socket.
std::optional<ConsoleEndpoints> standard_connection_endpoints();

// Closes what was opened for the run; the standard descriptors stay open.
void close_endpoints(ConsoleEndpoints& endpoints);

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// nothing the program opens later lands on them.
void fill_closed_standard_descriptors();

}  // namespace qevnet::platform
