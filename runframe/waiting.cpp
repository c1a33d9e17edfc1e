#include "runframe/waiting.h"

#include <algorithm>
#include <chrono>

#include "platform/signals.h"
#include "runframe/plain_echo.h"
#include "platform/wait_terms.h"

namespace qevnet::runframe {
namespace {

void suspend(RunFrame& frame) {
  show_console(frame);
  leave_display(frame.display, frame.requests);
  platform::stop_process_now();
  take_terminal_requests();  // the continue that woke us is this one
  reclaim_display(frame.display, frame.screen, frame.requests);
}

// Over the bottom row of a painted screen; on plain lines a line of its
// own, and the field's prompt again with what was typed so far. An idle
// limit under a minute is due again after every key: on plain lines it is
// said once a field, not once a key.
void show_notice(RunFrame& frame, std::string_view notice, bool idle) {
  auto& display = frame.display;
  if (shows_plain_lines(display)) {
    if (idle && display.plain_entry && !display.plain_entry->first_idle_notice()) return;
    const auto text = notice.substr(notice.find_first_not_of(' ') == std::string_view::npos ? 0 : notice.find_first_not_of(' '));
    if (display.plain_entry) {
      display.plain_entry->interrupt_with(text);
    } else {
      write_plain(display, std::string(text) + "\r\n");
    }
  } else {
    set_bottom_notice(display, notice);
  }
  show_console(frame);
}

}  // namespace

void take_terminal_requests(RunFrame& frame) {
  const auto terminal = take_terminal_requests();
  if (terminal.stop) suspend(frame);
  if (terminal.resumed) reclaim_display(frame.display, frame.screen, frame.requests);
  if (terminal.resized) redraw_display(frame.display, frame.screen, frame.requests);
}

void wait_for_input(RunFrame& frame, std::optional<Clock::time_point> until) {
  show_console(frame);
  // The wait's end as one moment, so that only the wait itself reads the
  // clock; the keys' own quiet is counted from now, when there is one.
  std::optional<Clock::time_point> end = next_due(frame.limits);
  if (until) end = end ? std::min(*end, *until) : until;
  bool quiet_at_end = false;
  if (const int for_keys = key_wait_timeout(frame.keyboard); for_keys >= 0) {
    const auto keys_end = Clock::now() + std::chrono::milliseconds(for_keys);
    quiet_at_end = for_keys >= codec::TelnetLink::quiet_ms && (!end || keys_end <= *end);
    end = end ? std::min(*end, keys_end) : keys_end;
  }
  pump_keys_until(frame.keyboard, frame.requests, end, quiet_at_end);
  take_telnet_resize(frame);
  watch_the_time(frame);
}

// Only a limit's end: a notice is shown by the run's own key wait, and a
// file step given up for it could not be taken up again.
void keep_wait_terms(const TimeLimits& limits) {
  std::optional<Clock::time_point> due = limits.session_ends;
  if (limits.idle_limit) {
    const auto idle_end = limits.last_key + *limits.idle_limit;
    due = due ? std::min(*due, idle_end) : idle_end;
  }
  platform::wait_terms().due = due;
}

void take_telnet_resize(RunFrame& frame) {
  if (!frame.telnet) return;
  if (const auto size = frame.telnet->take_window_size_change()) {
    tell_display_size(frame.display, {size->rows, size->columns});
    redraw_display(frame.display, frame.screen, frame.requests);
  }
}

void watch_the_time(RunFrame& frame) {
  auto& limits = frame.limits;
  if (!limits.session_ends && !limits.idle_limit) return;
  // Whatever happens below changes what is due next.
  struct KeepTerms {
    const TimeLimits& limits;
    ~KeepTerms() { keep_wait_terms(limits); }
  } keep{limits};
  const auto now = Clock::now();
  if (key_already_read(frame.keyboard)) {
    if (limits.notice_shown) set_bottom_notice(frame.display, "");  // the key gives the row back
    key_came(limits, now);
  }
  if (!anything_due(limits, now)) return;  // as a typed key almost always finds
  if (const TimeUp why = time_up(limits, now); why != TimeUp::no) {
    report_time_up(frame.requests, why);
  } else if (const bool idle_warned = limits.idle_warned; const auto notice = take_due_notice(limits, now)) {
    show_notice(frame, *notice, !idle_warned && limits.idle_warned);
  }
}

}  // namespace qevnet::runframe
