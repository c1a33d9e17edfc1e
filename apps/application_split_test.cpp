#include "apps/application_split.h"

#include <gtest/gtest.h>


namespace qevnet::apps {
namespace {

std::vector<ApplicationRecord> records_at(std::initializer_list<std::int64_t> offsets) {
  std::vector<ApplicationRecord> records;
  for (const auto offset : offsets) records.push_back({offset, "at " + std::to_string(offset)});
  return records;
}

LoggedRun run(std::int64_t offset, std::size_t records) {
  LoggedRun logged;
  logged.end.event = base::RunEvent::end;
  logged.end.offset = offset;
  logged.end.records = records;
  return logged;
}

// Each application as its first offset and its count of answers; a
// negative count: grouped by nine.
std::vector<std::pair<std::int64_t, int>> shape(const std::vector<Application>& applications) {
  std::vector<std::pair<std::int64_t, int>> out;
  for (const auto& application : applications) {
    const int count = static_cast<int>(application.answers.size());
    out.push_back({application.offset, application.run ? count : -count});
  }
  return out;
}

TEST(SplitApplications, LoggedRunsTakeTheirRecordsTheRestGoesByNine) {
  struct Case {
    const char* name;
    std::vector<ApplicationRecord> records;
    std::vector<LoggedRun> runs;
    std::vector<std::pair<std::int64_t, int>> applications;
  };
  const Case cases[] = {
      {"no log: nines, the last one short", records_at({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), {}, {{0, -9}, {9, -2}}},
      {"a partial run between unlogged records",
       records_at({0, 1, 2, 3, 4, 5}),
       {run(2, 2)},
       {{0, -2}, {2, 2}, {4, -2}}},
      {"two partial runs back to back", records_at({0, 1, 2, 3, 4}), {run(0, 3), run(3, 2)}, {{0, 3}, {3, 2}}},
      // The file lost records (edited by hand): a run never takes the next run's.
      {"records lost", records_at({0, 1, 5, 6}), {run(0, 3), run(5, 2)}, {{0, 2}, {5, 2}}},
      {"a logged offset that is no record start", records_at({0, 1}), {run(7, 2)}, {{0, -2}}},
      // The file emptied in place and written again: its records now are the later run's.
      {"two runs at one offset: the later", records_at({0, 1, 2}), {run(0, 2), run(0, 3)}, {{0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape(split_applications(c.records, c.runs)), c.applications);
  }
}

}  // namespace
}  // namespace qevnet::apps
