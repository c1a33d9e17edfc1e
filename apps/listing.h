#pragma once
// The applications as every listing shows them: the answers' column names
// and, for each application, what the run log knows of its run, all as
// UTF-8 text that is safe to print (answers as their code page 437 glyphs,
// names from a drop file with control and stray bytes as \xHH).
#include <optional>
#include <string>
#include <vector>

#include "apps/application_split.h"

namespace qevnet::apps {

struct Listing {
  std::vector<std::string> columns;        // one per answer
  std::vector<Application> applications;
};

// A run's facts, each nothing when the log does not give it.
struct RunFacts {
  std::string split;                   // "log", or "nine" for a group by nine
  std::optional<std::string> reason;   // completed, break, hang-up, ...
  std::optional<int> error;            // reason error: its number
  std::optional<std::string> cause;    // reason error: the cause; reason signal: the signal
  std::optional<std::string> started, ended;  // UTC, ISO 8601
  std::optional<long> pid, node;
  std::optional<std::string> name, handle;
};

RunFacts run_facts(const Application& application);

// The answer as UTF-8 glyphs.
std::string shown_answer(const std::string& answer);

}  // namespace qevnet::apps
