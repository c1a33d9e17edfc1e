#include "cli/run_log_entries.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace qevnet::cli {
namespace {

// What the end of a run becomes on the log: the reason, an error's cause in
// words (the file step when it is known, else the error's message), a
// signal's name, and where the records went when there are any.
TEST(RunLogEntries, TheEndOfARunAsItsLogLine) {
  struct Case {
    const char* name;
    runframe::RunEnd end;
    std::string line;
  };
  runframe::RunEnd written;
  written.records.records = 9;
  written.records.records_in_file = 9;
  written.records.start = 4096;
  written.records.file = {2049, 77};
  runframe::RunEnd with_cause;
  with_cause.reason = runframe::EndReason::error;
  with_cause.error = 75;
  with_cause.cause = {"QEVNET.APP", "cannot create", "Permission denied"};
  runframe::RunEnd without_cause;
  without_cause.reason = runframe::EndReason::error;
  without_cause.error = 62;
  runframe::RunEnd terminated;
  terminated.reason = runframe::EndReason::signal;
  terminated.signal = SIGTERM;
  runframe::RunEnd none_reached = written;  // the write failed: nothing of them is in the file
  none_reached.reason = runframe::EndReason::error;
  none_reached.error = 61;
  none_reached.records.records_in_file = 0;
  none_reached.records.start = -1;
  const Case cases[] = {
      {"completed", written, "end reason=completed records=9 offset=4096 file=2049:77"},
      {"a file step's cause", with_cause,
       "end reason=error error=75 cause=\"QEVNET.APP: cannot create: Permission denied\" records=0"},
      {"the error's message", without_cause, "end reason=error error=62 cause=\"Input past end of file\" records=0"},
      {"a signal", terminated, "end reason=signal signal=TERM records=0"},
      {"records given but none in the file", none_reached, "end reason=error error=61 cause=\"Disk full\" records=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = base::format_run_log_line(end_entry(c.end, {}, 0, 7));
    EXPECT_EQ(text, "1970-01-01T00:00:00Z qevnet[7] " + c.line + "\n");
  }
  base::RunCaller caller;
  caller.node = 3;
  caller.name = "Ada";
  EXPECT_EQ(base::format_run_log_line(start_entry(caller, 0, 7)), "1970-01-01T00:00:00Z qevnet[7] start node=3 name=\"Ada\"\n");
}

}  // namespace
}  // namespace qevnet::cli
