#include "apps/run_history.h"

#include <map>

namespace qevnet::apps {

RunHistory read_run_history(std::string_view log, const base::RunFileIdentity& file) {
  RunHistory history;
  std::map<long, std::int64_t> started;  // by process id: a run's start waits for its end
  while (!log.empty()) {
    const auto line_end = log.find('\n');
    const auto line = log.substr(0, line_end);
    log.remove_prefix(line_end == std::string_view::npos ? log.size() : line_end + 1);
    const auto parsed = base::parse_run_log_line(line);
    if (!parsed) continue;
    if (parsed->event == base::RunEvent::start) {
      started[parsed->pid] = parsed->time;
      continue;
    }
    LoggedRun run{*parsed, std::nullopt};
    if (const auto start = started.find(parsed->pid); start != started.end()) {
      if (start->second <= parsed->time) run.started = start->second;
      started.erase(start);
    }
    if (run.end.records == 0 || !run.end.offset) continue;
    if (run.end.file != file) {
      ++history.other_files;
      continue;
    }
    history.runs.push_back(std::move(run));
  }
  return history;
}

}  // namespace qevnet::apps
