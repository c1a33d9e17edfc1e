#include "runframe/requests.h"

#include "platform/signals.h"

namespace qevnet::runframe {
namespace {

platform::SignalFlags& signals() { return platform::signal_flags(); }

}  // namespace

void request_pause(Requests& requests) {
  requests.pause = true;
  requests.pending = true;
}

void report_hang_up(Requests& requests) {
  requests.hang_up = true;
  requests.pending = true;
}

void report_time_up(Requests& requests, TimeUp why) {
  requests.time_up = why;
  requests.pending = true;
}

void take_signal_requests(Requests& requests) {
  requests.pending = false;
  signals().attention = false;
  if (signals().hang_up.exchange(false)) {
    requests.hang_up = true;
    if (const int number = signals().ending_signal.exchange(0); number != 0) requests.ending_signal = number;
  }
  if (signals().interrupt.exchange(false)) {
    if (requests.paused) {
      requests.paused = false;
    } else {
      requests.break_requested = true;
    }
  }
}

TerminalRequests take_terminal_requests() {
  return {signals().stop.exchange(false), signals().resumed.exchange(false),
          signals().resized.exchange(false)};
}

}  // namespace qevnet::runframe
