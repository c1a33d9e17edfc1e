#pragma once
// The run log: one line when a run starts and one when it ends, on the
// operator's log. qevnet writes the lines and qevnet-apps reads them back,
// so both use this one definition. A line is
//
//   TIME qevnet[PID] start [node=N] [name="..."] [handle="..."] [remote=yes|no]
//   TIME qevnet[PID] end reason=REASON [error=N cause="..."] [signal=NAME]
//        records=N [offset=N file=DEVICE:INODE] [node=N] [name="..."] [handle="..."]
//        [remote=yes|no]
//
// (the end line is one line). TIME is UTC in ISO 8601, 2026-12-25T09:30:00Z.
// REASON is completed, break, hang-up, time-left, idle, error or signal.
// records counts the records the run added to the application file;
// offset is the byte offset of the first of them and file the file's
// device and inode numbers (decimal), which stay with the file when it is
// renamed. A quoted value shows printable ASCII and valid UTF-8 as they are,
// a double quote as \" and a backslash as \\, and every other byte as \xHH.
// The fields come in this order; a reader skips a field it does not know.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qevnet::base {

enum class RunEvent { start, end };

enum class RunEndReason { completed, break_key, hang_up, time_left, idle, error, signal };

std::string_view reason_name(RunEndReason reason);

struct RunFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const RunFileIdentity&) const = default;
};

// Who the run is for, when a drop file says.
struct RunCaller {
  std::optional<long> node;
  std::optional<std::string> name;    // the drop file's bytes as they are
  std::optional<std::string> handle;
  std::optional<bool> remote;  // not at the board's own keyboard
  bool operator==(const RunCaller&) const = default;
};

struct RunLogLine {
  std::int64_t time = 0;  // seconds since 1970-01-01T00:00:00Z
  long pid = 0;
  RunEvent event = RunEvent::start;
  RunCaller caller;
  // The end line only:
  RunEndReason reason = RunEndReason::completed;
  int error_number = 0;      // reason error
  std::string cause;         // reason error: what failed, in words
  std::string signal_name;   // reason signal, e.g. "TERM"
  std::size_t records = 0;
  std::optional<std::int64_t> offset;      // where the records start, when there are any
  std::optional<RunFileIdentity> file;     // which file they went to
  bool operator==(const RunLogLine&) const = default;
};

// The line with its line end.
std::string format_run_log_line(const RunLogLine& line);

// A line of the log (its line end may be there or not); nothing when it is
// not a run log line (another program's, or qevnet's other notes).
std::optional<RunLogLine> parse_run_log_line(std::string_view line);

// "2026-12-25T09:30:00Z"; and back, nothing when the text is not exactly that form.
std::string utc_timestamp(std::int64_t seconds);
std::optional<std::int64_t> parse_utc_timestamp(std::string_view text);

}  // namespace qevnet::base
