#include "platform/wait_terms.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/signals.h"

namespace qevnet::platform {
namespace {

WaitTerms terms;

std::optional<WaitClock::time_point> earlier(std::optional<WaitClock::time_point> a,
                                             std::optional<WaitClock::time_point> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// A peer that closed its end, or a terminal that hung up.
constexpr short hang_up_events = POLLRDHUP | POLLHUP | POLLERR | POLLNVAL;

}  // namespace

WaitTerms& wait_terms() { return terms; }

int ms_until(std::optional<WaitClock::time_point> moment) {
  if (!moment) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*moment - WaitClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 60 * 60 * 1000));
}

bool due_now() { return terms.due && WaitClock::now() >= *terms.due; }

Woken wait_until_ready(int fd, short events, std::optional<WaitClock::time_point> until, bool heed_terms) {
  const auto deadline = heed_terms ? earlier(until, terms.due) : until;
  pollfd wanted[3];
  nfds_t count = 0;
  const nfds_t wakeup_at = count++;
  const WatchedWakeup watched(wanted[wakeup_at]);
  nfds_t awaited_at = count;
  if (fd >= 0) {
    wanted[count++] = {fd, events, 0};
  } else {
    awaited_at = 3;
  }
  nfds_t console_at = 3;
  if (heed_terms && terms.console_fd >= 0 && terms.console_fd != fd) {
    console_at = count;
    wanted[count++] = {terms.console_fd, POLLRDHUP, 0};
  }
  const bool show_first = events == POLLIN && fd >= 0 && fd != terms.console_fd && terms.before_block;
  if (show_first) {
    pollfd already{fd, POLLIN, 0};
    // Showing the screen may wait to write, and that wait takes any signal
    // that comes: this one must still hear of it.
    const unsigned signals_before = signals_so_far();
    if (::poll(&already, 1, 0) == 0) terms.before_block();
    if (signals_so_far() != signals_before) return Woken::request;
  }
  for (;;) {
    const int ready = ::poll(wanted, count, ms_until(deadline));
    if (ready < 0 && errno == EINTR) return Woken::request;
    if (ready < 0) return Woken::ready;  // let the call itself say what is wrong
    if (ready == 0) return Woken::due;
    if (wanted[wakeup_at].revents & POLLIN) {
      drain_signal_wakeups();
      return Woken::request;
    }
    if (awaited_at < count && wanted[awaited_at].revents != 0) return Woken::ready;
    if (console_at < count && (wanted[console_at].revents & hang_up_events)) return Woken::hang_up;
    // Only the console woke us, and not for a hang-up: a spurious wake.
  }
}

bool wait_for_input_unless_ending(int fd) {
  for (;;) {
    switch (wait_until_ready(fd, POLLIN)) {
      case Woken::ready: return true;
      case Woken::request:
        if (end_requested()) return false;
        continue;
      case Woken::due:
      case Woken::hang_up: return false;
    }
  }
}

bool console_hung_up() {
  if (terms.console_fd < 0) return false;
  pollfd console{terms.console_fd, POLLRDHUP, 0};
  return ::poll(&console, 1, 0) > 0 && (console.revents & hang_up_events);
}

}  // namespace qevnet::platform
