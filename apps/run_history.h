#pragma once
// What the run log says of one application file: the end line of every
// run that wrote to it, with the time its start line gives. Lines of other
// programs, of other files and of runs that wrote nothing are passed over.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/run_log.h"

namespace qevnet::apps {

struct LoggedRun {
  base::RunLogLine end;                 // reason, records, offset, caller
  std::optional<std::int64_t> started;  // its start line's time, when the log has it
};

struct RunHistory {
  std::vector<LoggedRun> runs;       // of this file, in the log's order
  std::size_t other_files = 0;       // end lines of runs that wrote to another file
};

RunHistory read_run_history(std::string_view log, const base::RunFileIdentity& file);

}  // namespace qevnet::apps
