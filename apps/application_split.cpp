#include "apps/application_split.h"

#include <map>

namespace qevnet::apps {

std::vector<Application> split_applications(std::span<const ApplicationRecord> records,
                                            std::span<const LoggedRun> runs) {
  std::map<std::int64_t, const LoggedRun*> by_offset;
  for (const LoggedRun& run : runs) by_offset[*run.end.offset] = &run;  // a later run at the same offset wins
  std::vector<Application> applications;
  bool filling = false;  // the last application is a group of unlogged records, still open
  for (std::size_t i = 0; i < records.size();) {
    const auto logged = by_offset.find(records[i].offset);
    if (logged != by_offset.end()) {
      filling = false;
      Application application{records[i].offset, {}, *logged->second};
      for (std::size_t n = 0; n < logged->second->end.records && i < records.size(); ++n, ++i) {
        // A later run's records end this one's, should the file have lost some.
        if (n > 0 && by_offset.count(records[i].offset)) break;
        application.answers.push_back(records[i].answer);
      }
      applications.push_back(std::move(application));
      continue;
    }
    if (!filling || applications.back().answers.size() == answers_per_application) {
      applications.push_back({records[i].offset, {}, std::nullopt});
      filling = true;
    }
    applications.back().answers.push_back(records[i].answer);
    ++i;
  }
  return applications;
}

}  // namespace qevnet::apps
