#pragma once
// Signals only record what happened; the main thread acts on the flags at
// its next statement check or while it waits for input.
#include <termios.h>

#include <atomic>
#include <string_view>

namespace qevnet::platform {

struct SignalFlags {
  std::atomic<bool> attention{false};  // any of the below, or a keyboard request
  std::atomic<bool> interrupt{false};  // SIGINT: a break request
  std::atomic<bool> hang_up{false};    // SIGHUP or SIGTERM: end the run in order
  std::atomic<bool> stop{false};       // SIGTSTP: give the terminal back, then stop
  std::atomic<bool> resumed{false};    // SIGCONT: raw mode back, redraw
  std::atomic<bool> resized{false};    // SIGWINCH: redraw
};

// The process's one set of flags: signal handlers can reach nothing else.
SignalFlags& signal_flags();

// What a crash must undo before the process dies. The bytes are copied.
void set_emergency_restore(int fd, const termios& settings, std::string_view leave_bytes);
void clear_emergency_restore();

void install_signal_handlers();
void restore_signal_handlers();

// Stops the process as SIGTSTP would have, once the caller has given the
// terminal back; returns when the process is continued.
void stop_process_now();

}  // namespace qevnet::platform
