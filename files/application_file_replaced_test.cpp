// The application file's name changed under an open run, as a sysop's
// mistakes do it: the close finds the file as the opening did, never writes
// records into a pipe, a device or nowhere, and says in the operator's log
// where they went.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/application_file.h"
#include "files/files_test_support.h"
#include "platform/file_test_support.h"

namespace qevnet::files {
namespace {

using platform::testing::child_cannot_set_up;
using platform::testing::file_exists;
using platform::testing::read_file;
using platform::testing::run_in_child;
using platform::testing::ScratchDirectory;
using platform::testing::write_file;
using testing::record;

// A control sequence among them: the log must show it, never pass it on.
std::vector<std::string> nine_answers() {
  return {"Ann", "\x1B[2J", "Quorlhaven", "555", "ann@example.org", "", "Yes", "5\"", "C"};
}

std::string nine_records() {
  std::string bytes;
  for (const auto& answer : nine_answers()) bytes += record(answer);
  return bytes;
}

// The log's lines for the nine records, escaped.
std::vector<std::string> nine_logged_records() {
  return {"\"Ann\"", "\"\\x1B[2J\"", "\"Quorlhaven\"", "\"555\"", "\"ann@example.org\"", "\"\"",
          "\"Yes\"", "\"5\"\"",  "\"C\""};
}

struct Close {
  RecordsWent went = RecordsWent::nowhere;
  std::vector<std::string> notes;  // the operator's log, line by line
};

// One run of nine answers; `meanwhile` runs between the answers and the close.
Close run_with(const std::function<void()>& meanwhile) {
  Close close;
  FileTable table;
  table.lock_waiting.note = [&](std::string_view text) { close.notes.emplace_back(text); };
  open_for_append(table, "QEVNET.APP", 1);
  for (const auto& answer : nine_answers()) write_quoted(table, 1, answer);
  meanwhile();
  close_file(table, 1);
  close.went = table.closed.at(1).went;
  return close;
}

std::string here(const char* name) { return (std::filesystem::current_path() / name).string(); }

bool logged_every_record(const std::vector<std::string>& notes) {
  const auto wanted = nine_logged_records();
  return notes.size() == wanted.size() + 1 && std::equal(wanted.begin(), wanted.end(), notes.begin() + 1);
}

TEST(ReplacedName, RecordsGoToAFileSomeoneCanSeeOrToTheLog) {
  struct Case {
    const char* what;
    std::function<void()> replace;
    RecordsWent went;
    const char* holder;       // the file that holds "old" and then the records; nullptr: none
    std::string first_note;   // what the log's first line says, @ for the directory ("": the log stays empty)
  };
  const Case cases[] = {
      {"moved away, a FIFO made under the name",
       [] { std::filesystem::rename("QEVNET.APP", "QEVNET.OLD"), ::mkfifo("QEVNET.APP", 0644); },
       RecordsWent::opened_file_kept, "QEVNET.OLD",
       "@/QEVNET.APP is no longer a regular file; the answers went to @/QEVNET.OLD, the file this run opened"},
      {"moved away, a directory made under the name",
       [] { std::filesystem::rename("QEVNET.APP", "QEVNET.OLD"), ::mkdir("QEVNET.APP", 0755); },
       RecordsWent::opened_file_kept, "QEVNET.OLD",
       "@/QEVNET.APP is no longer a regular file; the answers went to @/QEVNET.OLD, the file this run opened"},
      {"replaced by a link to /dev/null",
       [] { std::filesystem::remove("QEVNET.APP"), ::symlink("/dev/null", "QEVNET.APP"); },
       RecordsWent::operator_log, nullptr,
       "@/QEVNET.APP can reach no file: 9 of 9 answers follow, one record per line"},
      {"moved away, a link to /dev/null under the name",
       [] { std::filesystem::rename("QEVNET.APP", "QEVNET.OLD"), ::symlink("/dev/null", "QEVNET.APP"); },
       RecordsWent::opened_file_kept, "QEVNET.OLD",
       "@/QEVNET.APP is no longer a regular file; the answers went to @/QEVNET.OLD, the file this run opened"},
      {"deleted while qevnet.app exists: found as the opening would",
       [] { std::filesystem::remove("QEVNET.APP"), write_file("qevnet.app", "old"); },
       RecordsWent::file_named_now, "qevnet.app", ""},
      {"moved away: the name made again", [] { std::filesystem::rename("QEVNET.APP", "QEVNET.OLD"); },
       RecordsWent::file_named_now, nullptr, ""},
      {"renamed in another case: still the file opened",
       [] { std::filesystem::rename("QEVNET.APP", "qevnet.app"); }, RecordsWent::opened_file, "qevnet.app", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    write_file("QEVNET.APP", "old");
    const auto close = run_with(c.replace);
    EXPECT_EQ(close.went, c.went);
    if (c.holder != nullptr) {
      EXPECT_EQ(read_file(c.holder), "old" + nine_records());
    }
    if (c.went == RecordsWent::file_named_now && c.holder == nullptr) {
      EXPECT_EQ(read_file("QEVNET.APP"), nine_records());
      EXPECT_EQ(read_file("QEVNET.OLD"), "old");
    }
    if (c.holder != nullptr && std::string_view(c.holder) == "qevnet.app") {
      EXPECT_FALSE(file_exists("QEVNET.APP")) << "a second file under the name";
    }
    if (c.first_note.empty()) {
      EXPECT_TRUE(close.notes.empty()) << close.notes.front();
    } else {
      ASSERT_FALSE(close.notes.empty());
      auto wanted = c.first_note;
      for (auto at = wanted.find('@'); at != std::string::npos; at = wanted.find('@')) {
        wanted.replace(at, 1, scratch.path().string());
      }
      EXPECT_EQ(close.notes.front(), wanted);
    }
    if (c.went == RecordsWent::operator_log) {
      EXPECT_TRUE(logged_every_record(close.notes)) << ::testing::PrintToString(close.notes);
    }
  }
}

// A made file of another spelling does not take the records from the one
// the opening found.
TEST(ReplacedName, AFileOfAnotherSpellingMadeMeanwhileLeavesTheRecordsWhereTheyWere) {
  ScratchDirectory scratch;
  FileTable table;
  write_file("qevnet.app", "old");
  open_for_append(table, "QEVNET.APP", 1);
  write_quoted(table, 1, "kept");
  write_file("QEVNET.APP", "");
  close_file(table, 1);
  EXPECT_EQ(read_file("qevnet.app"), "old" + record("kept"));
  EXPECT_EQ(read_file("QEVNET.APP"), "");
}

// Deleted by the sysop, and the directory made read-only: no file anyone
// can see can take the records, so the log takes them all. Root may write
// anywhere, so the run is an unprivileged user's, in a directory of its own.
TEST(ReplacedName, DeletedInAReadOnlyDirectoryTheLogHoldsEveryRecord) {
  ScratchDirectory scratch;
  if (::geteuid() == 0 && ::chown(".", 65534, 65534) != 0) GTEST_SKIP() << "cannot give the directory away";
  int log[2];
  ASSERT_EQ(::pipe(log), 0);
  const int result = run_in_child([&] {
    if (!platform::testing::become_unprivileged()) return child_cannot_set_up;
    const auto close = run_with([] {
      std::filesystem::remove("QEVNET.APP");
      ::chmod(".", 0555);
    });
    std::string lines;
    for (const auto& note : close.notes) lines += note + "\n";
    if (::write(log[1], lines.data(), lines.size()) != static_cast<long>(lines.size())) return 2;
    return close.went == RecordsWent::operator_log ? 0 : 1;
  });
  ::close(log[1]);
  ::chmod(".", 0700);
  if (result == child_cannot_set_up) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(result, 0);
  std::string lines;
  char chunk[4096];
  for (long got; (got = ::read(log[0], chunk, sizeof chunk)) > 0;) lines.append(chunk, static_cast<std::size_t>(got));
  ::close(log[0]);
  std::string wanted = here("QEVNET.APP") + " can reach no file: 9 of 9 answers follow, one record per line\n";
  for (const auto& line : nine_logged_records()) wanted += line + "\n";
  EXPECT_EQ(lines, wanted);
  EXPECT_FALSE(file_exists("QEVNET.APP"));
}

}  // namespace
}  // namespace qevnet::files
