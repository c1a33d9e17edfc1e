#pragma once
// How a run ended, as the operator's log tells it: why, and what of the
// applicant's answers reached the application file. Made once, by the end
// of the run, and handed to whoever asked to hear it.
#include <functional>

#include "base/run_log.h"
#include "base/run_time_error.h"
#include "files/application_file.h"

namespace qevnet::runframe {

// Why the run ended: the run log's reasons, one for one.
//   completed  the ninth answer and the closing text
//   break_key  Ctrl+C, Ctrl+Break or SIGINT
//   hang_up    the terminal or the caller went away (SIGHUP, a read or write that found it gone)
//   time_left  the session's time ran out
//   idle       no key for the idle limit
//   error      a run-time error: the error screen, or the fatal report
//   signal     another signal that ends a run (SIGTERM and the like)
using EndReason = base::RunEndReason;

struct RunEnd {
  EndReason reason = EndReason::completed;
  base::ErrorCode error = 0;  // for `error`: the code the screens show
  base::ErrorCause cause;     // for `error`: the file step and the system's words, when known
  int signal = 0;             // for `signal`: its number
  // What the close of the application file did with the run's records: how
  // many reached it whole, where the first starts in which file, and by
  // which way. None written: records_in_file 0, start -1.
  files::RecordsReport records;
};

// Told how the run ended, once, after the terminal was given back.
using EndListener = std::function<void(const RunEnd&)>;

}  // namespace qevnet::runframe
