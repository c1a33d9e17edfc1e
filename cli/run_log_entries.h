#pragma once
// The run log's two lines of a run (base/run_log.h), made from what the
// run knows: at the start who it is for, at the end how it ended
// (runframe/run_end.h) and where its records went. Each line goes to the
// operator's log in one write, so that the lines of runs on other nodes
// never mix with it.
#include <cstdint>

#include "base/run_log.h"
#include "platform/endpoints.h"
#include "runframe/run_end.h"

namespace qevnet::cli {

// The lines, for a run of process `pid` at `time` (seconds since the epoch).
base::RunLogLine start_entry(const base::RunCaller& caller, std::int64_t time, long pid);
base::RunLogLine end_entry(const runframe::RunEnd& end, const base::RunCaller& caller, std::int64_t time, long pid);

// The line for now and this process, on the log (nothing when there is none).
void log_run_start(const platform::Endpoint& log, const base::RunCaller& caller);
void log_run_end(const platform::Endpoint& log, const base::RunCaller& caller, const runframe::RunEnd& end);

}  // namespace qevnet::cli
