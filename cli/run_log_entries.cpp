#include "cli/run_log_entries.h"

#include <chrono>

#include "platform/log_file.h"
#include "runframe/message_table.h"

namespace qevnet::cli {
namespace {

// The file step and the system's words when they are known, else the
// error's own message.
std::string cause_text(const runframe::RunEnd& end) {
  return end.cause.known() ? end.cause.text() : std::string(runframe::error_message(end.error));
}

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void write_entry(const platform::Endpoint& log, const base::RunLogLine& line) {
  if (log.fd < 0 || log.kind == platform::EndpointKind::terminal) return;  // it would be the screen
  platform::append_log_line(log, base::format_run_log_line(line));
}

}  // namespace

base::RunLogLine start_entry(const base::RunCaller& caller, std::int64_t time, long pid) {
  base::RunLogLine line;
  line.time = time;
  line.pid = pid;
  line.event = base::RunEvent::start;
  line.caller = caller;
  return line;
}

base::RunLogLine end_entry(const runframe::RunEnd& end, const base::RunCaller& caller, std::int64_t time, long pid) {
  base::RunLogLine line = start_entry(caller, time, pid);
  line.event = base::RunEvent::end;
  line.reason = end.reason;
  if (line.reason == base::RunEndReason::error) {
    line.error_number = base::error_number(end.error);
    line.cause = cause_text(end);
  }
  if (line.reason == base::RunEndReason::signal) line.signal_name = platform::signal_abbreviation(end.signal);
  line.records = end.records.records_in_file;
  if (end.records.records_in_file > 0 && end.records.start >= 0) {
    line.offset = end.records.start;
    line.file = base::RunFileIdentity{end.records.file.device, end.records.file.inode};
  }
  return line;
}

void log_run_start(const platform::Endpoint& log, const base::RunCaller& caller) {
  write_entry(log, start_entry(caller, now(), platform::current_process_id()));
}

void log_run_end(const platform::Endpoint& log, const base::RunCaller& caller, const runframe::RunEnd& end) {
  write_entry(log, end_entry(end, caller, now(), platform::current_process_id()));
}

}  // namespace qevnet::cli
