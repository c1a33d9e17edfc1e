#pragma once
// The requests that reach the run from outside its sequence: break, pause,
// hang-up, and what the terminal needs (stop, continue, resize). The
// keyboard side and the I/O paths report into Requests on the main thread;
// the signal handlers record theirs in the platform's flags, and the
// statement check takes both.
#include <atomic>

#include "platform/signals.h"
#include "runframe/time_limits.h"

namespace qevnet::runframe {

struct Requests {
  bool pending = false;          // something below was reported and not yet taken
  bool pause = false;            // the pause key: the next check holds, or resumes
  bool paused = false;
  bool break_requested = false;
  bool hang_up = false;          // the terminal went away, or SIGHUP / SIGTERM: end in
                                 // order, no key prompt; stays set once reported
  int ending_signal = 0;         // the signal behind hang_up, when it was not SIGHUP
  TimeUp time_up = TimeUp::no;   // a time limit ran out: end in order, saying so
};

void request_pause(Requests& requests);
// A read or a write found the terminal gone.
void report_hang_up(Requests& requests);

void report_time_up(Requests& requests, TimeUp why);

// Whether anything waits to be taken. When nothing does, this is one test
// of our own flag and one of the signal handlers': inline, as every
// statement check and every key asks it.
inline bool requests_pending(const Requests& requests) {
  return requests.pending || platform::signal_flags().attention.load(std::memory_order_acquire);
}

// Starts taking the pending requests, and moves what the signal handlers
// recorded into `requests`: SIGINT is a break (while paused it resumes, as
// the break key would), SIGHUP and SIGTERM are a hang-up.
void take_signal_requests(Requests& requests);

// Stop, continue and resize, as the signal handlers recorded them; each is
// taken once.
struct TerminalRequests {
  bool stop = false;
  bool resumed = false;
  bool resized = false;
};
TerminalRequests take_terminal_requests();

}  // namespace qevnet::runframe
