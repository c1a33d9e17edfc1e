#pragma once
// The terminal device: which descriptors show the screen and deliver keys,
// raw mode and its undoing, and byte I/O with poll.
#include <termios.h>

#include <cstdint>
#include <string_view>

namespace qevnet::platform {

struct TerminalDevice {
  int input_fd = -1;          // keys, when standard input is a terminal
  int display_fd = -1;        // the screen: stdout, or the controlling terminal
  bool owns_display_fd = false;
  int raw_fd = -1;            // the descriptor whose termios we changed
  termios saved{};            // its settings before we changed them
  termios raw_settings{};     // ours, to put back after someone changed them
  bool raw = false;
  bool gone = false;          // the terminal hung up or went away
};

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

// Opens the display: standard output when it is a terminal, else the
// controlling terminal if there is one. Keys come from standard input when
// that is a terminal.
TerminalDevice open_terminal(bool stdin_is_terminal, bool stdout_is_terminal);
void close_terminal(TerminalDevice& device);

// No echo, no line buffering, and, when keys come from this terminal, no
// signal, flow-control or CR translation by the driver. Idempotent.
void enter_raw_mode(TerminalDevice& device);
// Sets our raw settings again: a shell puts its own back while we are stopped.
void reapply_raw_mode(TerminalDevice& device);
void leave_raw_mode(TerminalDevice& device);

TerminalSize terminal_size(const TerminalDevice& device);

// Writes everything, retrying short writes and EINTR; false when the
// descriptor is gone.
bool write_all(int fd, std::string_view bytes);

enum class ReadStatus { data, timeout, interrupted, closed };
// Waits up to `timeout_ms` (-1: no limit) for input and reads what is there.
// A request signal, also one that arrived just before the wait, makes it
// return `interrupted`.
ReadStatus read_available(int fd, int timeout_ms, std::uint8_t* buffer, std::size_t size,
                          std::size_t& got);
bool is_terminal(int fd);

}  // namespace qevnet::platform
