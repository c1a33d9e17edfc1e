#pragma once
// Signals only record what happened; the main thread acts on the flags at
// its next statement check or while it waits for input.
#include <poll.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string_view>

namespace qevnet::platform {

struct SignalFlags {
  std::atomic<bool> attention{false};  // any of the below, or a keyboard request
  std::atomic<bool> interrupt{false};  // SIGINT: a break request
  std::atomic<bool> hang_up{false};    // SIGHUP, SIGTERM or another ending signal: end the run in order
  std::atomic<int> ending_signal{0};   // which one, when it was not SIGHUP
  std::atomic<bool> stop{false};       // SIGTSTP: give the terminal back, then stop
  std::atomic<bool> resumed{false};    // SIGCONT: raw mode back, redraw
  std::atomic<bool> resized{false};    // SIGWINCH: redraw
};

// The process's one set of flags: signal handlers can reach nothing else.
SignalFlags& signal_flags();

// Readable whenever a request signal has arrived since the last drain, so
// that a wait cannot miss a signal that lands just before it blocks.
// -1 while no handlers are installed.
int signal_wakeup_fd();
void drain_signal_wakeups();

// How many request signals have come so far: a wait that runs something
// else before it blocks (which may wait and drain the wake-up itself) sees
// by it that a signal came meanwhile.
unsigned signals_so_far();

// The wake-up's entry in a wait's poll list, polled only once a signal has
// come: until then its descriptor is -1, which poll passes over. While the
// entry is watched, a handler that runs before poll has taken the list
// puts the wake-up into it, and one that runs after interrupts poll; so no
// signal is missed, and a wait with none to hear polls one descriptor less.
class WatchedWakeup {
 public:
  explicit WatchedWakeup(pollfd& entry);
  ~WatchedWakeup();
  WatchedWakeup(const WatchedWakeup&) = delete;
  WatchedWakeup& operator=(const WatchedWakeup&) = delete;

 private:
  pollfd* outer_;
};

// Whether a signal has asked the run to end (SIGINT, SIGHUP, SIGTERM and
// the like) and the main thread has not taken it yet. A wait that cannot
// take requests itself gives up when this is true.
bool end_requested();

// Sleeps up to `milliseconds`; a request signal cuts it short. Returns
// whether one did.
bool nap(int milliseconds);

// What a crash must undo before the process dies: the terminal settings of
// `settings_fd` and the bytes for `display_fd`. The bytes are copied.
void set_emergency_restore(int settings_fd, const termios& settings, int display_fd,
                           std::string_view leave_bytes);
void clear_emergency_restore();

// Request signals that were ignored when the program started (nohup, a
// background start) stay ignored.
void install_signal_handlers();
void restore_signal_handlers();

// Whether a write to a pipe that nobody reads fails with EPIPE and raises
// no signal: so while the handlers are installed.
bool broken_pipes_ignored();

// Interrupts a blocking call (one that no descriptor can wake, such as the
// wait for a lock) at `moment`, and again shortly after each time until it
// is called with none, which puts the timer off. The timer's signal is no
// request.
void wake_me_at(std::optional<std::chrono::steady_clock::time_point> moment);

// Stops the process as SIGTSTP would have, once the caller has given the
// terminal back; returns when the process is continued.
void stop_process_now();

}  // namespace qevnet::platform
