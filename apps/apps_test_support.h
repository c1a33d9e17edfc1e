#pragma once
// Test helpers for qevnet-apps: an application file of mixed runs (an older
// tool's run behind an end mark that was appended past, completed and
// partial runs of the program, a trailing end mark), its run log written
// out literally, and the applications both must give.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_test_support.h"

namespace qevnet::apps::testing {

struct ExpectedApplication {
  std::int64_t offset = 0;
  std::vector<std::string> answers;  // code page 437 bytes
  std::string split;                 // "log" or "nine"
  std::string reason;                // empty when grouped by nine
  long pid = 0;
};

struct MixedFixture {
  std::string file;  // the application file's bytes
  std::vector<ExpectedApplication> by_log;   // as the run log splits it
  std::vector<std::vector<std::string>> all_answers() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& application : by_log) out.push_back(application.answers);
    return out;
  }
};

inline std::string record(const std::string& answer) { return "\"" + answer + "\"\r\n"; }

inline std::vector<std::string> answers(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back(prefix + " " + std::to_string(i));
  return out;
}

struct FixtureRun {
  long pid;
  std::string reason;  // as the log writes it, with its extra fields
  std::vector<std::string> answers;
  std::string caller;  // the log's caller fields, with a leading blank
};

inline const std::vector<FixtureRun>& fixture_runs() {
  static const std::vector<FixtureRun> runs = {
      {101, "completed", answers("ada", 9), " node=1 name=\"Ada Lovelace\" handle=\"countess\""},
      {102, "hang-up", answers("hung", 3), " node=2"},
      {104, "time-left", answers("late", 5), ""},
      {105, "error error=61 cause=\"QEVNET.APP: disk full\"", answers("full", 2), ""},
      {106, "completed",
       {"quote \" inside", "comma, inside", "M\x81ller \x01\x02\x0F", "", std::string(255, 'x'), "6", "7", "8", "9"},
       " node=3 name=\"M\\x81ller\""},
  };
  return runs;
}

inline MixedFixture mixed_fixture() {
  MixedFixture fixture;
  const auto old = answers("old", 9);
  for (std::size_t i = 0; i < old.size(); ++i) {
    fixture.file += record(old[i]);
    if (i == 6) fixture.file += "\x1A";  // an older tool's end mark, which the next append went past
  }
  fixture.by_log.push_back({0, old, "nine", "", 0});
  for (const FixtureRun& run : fixture_runs()) {
    const auto offset = static_cast<std::int64_t>(fixture.file.size());
    for (const std::string& answer : run.answers) fixture.file += record(answer);
    fixture.by_log.push_back({offset, run.answers, "log", run.reason.substr(0, run.reason.find(' ')), run.pid});
  }
  fixture.file += std::string("\x1A\x1A\x1A\x1A");  // the end mark, and padding behind it
  return fixture;
}

inline std::string identity_text(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return "0:0";
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// The run log of the fixture's runs, as the program writes it, among the
// lines of others; `file` is the application file it names.
inline std::string fixture_log(const MixedFixture& fixture, const std::string& file_identity) {
  std::string log = "board: node 1 caller connected\n";
  log += "2026-12-25T09:00:00Z qevnet[101] start node=1 name=\"Ada Lovelace\" handle=\"countess\"\n";
  log += "2026-12-25T09:01:00Z qevnet[102] start node=2\n";
  log += "qevnet: run-time error 75 (Path/File access error) at 1000:0004\n";
  log += "2026-12-25T09:01:30Z qevnet[103] start\n";
  log += "2026-12-25T09:01:31Z qevnet[103] end reason=break records=0\n";
  log += "2026-12-25T09:01:40Z qevnet[200] end reason=completed records=9 offset=0 file=1:1\n";  // another file
  const auto& runs = fixture_runs();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto& expected = fixture.by_log[i + 1];
    if (runs[i].pid != 101 && runs[i].pid != 102) {
      log += "2026-12-25T09:1" + std::to_string(i) + ":00Z qevnet[" + std::to_string(runs[i].pid) + "] start" +
             runs[i].caller + "\n";
    }
    log += "2026-12-25T09:2" + std::to_string(i) + ":00Z qevnet[" + std::to_string(runs[i].pid) +
           "] end reason=" + runs[i].reason + " records=" + std::to_string(runs[i].answers.size()) +
           " offset=" + std::to_string(expected.offset) + " file=" + file_identity + runs[i].caller + "\n";
  }
  return log;
}

}  // namespace qevnet::apps::testing
