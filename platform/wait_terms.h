#pragma once
// The one wait of the run, as the system sees it: a descriptor waited for,
// and besides it the signal wake-up (a request), the moment the run's next
// time limit or notice is due, and the console, whose hang-up ends any wait.
// The run frame keeps the due moment and the console up to date; the
// program has one thread, so there is one set of terms.
#include <chrono>
#include <functional>
#include <optional>

namespace qevnet::platform {

using WaitClock = std::chrono::steady_clock;

struct WaitTerms {
  std::optional<WaitClock::time_point> due;  // none: no limit is running
  int console_fd = -1;                        // watched for a hang-up while something else is waited for
  // Before a wait for input that is not the console's would block: the run
  // shows what it has pending (the screen), so that nobody waits unseen.
  std::function<void()> before_block;
};
WaitTerms& wait_terms();

enum class Woken {
  ready,    // what was waited for
  request,  // a request signal arrived (also one just before the wait)
  due,      // the due moment, or `until`, came first
  hang_up,  // the console went away while something else was waited for
};

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT; -1: nothing
// but the terms), or until `until`, whichever is first among them and the
// terms. Without `heed_terms` (the end's last writes) only the signal
// wake-up joins `fd` and `until`.
Woken wait_until_ready(int fd, short events, std::optional<WaitClock::time_point> until = std::nullopt,
                       bool heed_terms = true);

// Waits until `fd` has input (or its writer's end), through requests that
// do not end the run (a stop, a resize: the run takes them later). False
// when the run is to end: a request to end, the due moment, the console's
// hang-up.
bool wait_for_input_unless_ending(int fd);

// Whether the console has gone away (a peer that closed, a terminal hung
// up); it does not wait.
bool console_hung_up();

// Whether the terms' due moment has come.
bool due_now();

// Milliseconds from now until `moment` as a poll timeout: 0 when it has
// passed, -1 for none.
int ms_until(std::optional<WaitClock::time_point> moment);

}  // namespace qevnet::platform
