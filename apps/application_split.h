#pragma once
// The records grouped into applications. A run that the log names takes
// exactly the records it wrote, from the offset it wrote them at, so a
// partial run (a hang-up, a break) never pulls in the next applicant's
// answers. Records that no logged run accounts for (written before the log
// was kept, or with no log at hand) are grouped by nine, the answers of a
// completed run, and marked so.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/application_records.h"
#include "apps/run_history.h"

namespace qevnet::apps {

inline constexpr std::size_t answers_per_application = 9;

struct Application {
  std::int64_t offset = 0;           // of its first record
  std::vector<std::string> answers;  // code page 437 bytes
  std::optional<LoggedRun> run;      // nothing: grouped by nine
};

std::vector<Application> split_applications(std::span<const ApplicationRecord> records,
                                            std::span<const LoggedRun> runs);

}  // namespace qevnet::apps
