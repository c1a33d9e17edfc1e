#pragma once
// The terminal driver's settings: raw mode while the program runs, and the
// settings it found put back at every end.
#include <termios.h>

#include <cstddef>
#include <optional>

namespace qevnet::platform {

struct TerminalModes {
  int fd = -1;                       // the terminal whose settings we change; -1: none
  bool keys_come_from_here = false;  // then the driver's key handling goes too
  termios saved{};                   // its settings before the change
  termios raw_settings{};            // ours, to put back after someone changed them
  bool raw = false;
  // Keys typed before raw mode, still queued when it began: the driver
  // already turned their CR into LF (ICRNL), so an LF among them is Enter.
  std::size_t typed_before_raw = 0;
};

// No echo, no line buffering, no output processing; and, when keys come
// from this terminal, no signal, flow-control or CR translation by the
// driver. Does nothing when there is no terminal or raw mode is on already.
void enter_raw_mode(TerminalModes& modes);
// Sets our raw settings again: a shell puts its own back while we are stopped.
void reapply_raw_mode(const TerminalModes& modes);
void leave_raw_mode(TerminalModes& modes);

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};
// The window size of a terminal; nothing when it cannot say (a socket, a
// pipe, a serial line).
std::optional<TerminalSize> terminal_size(int fd);

}  // namespace qevnet::platform
