// Runs that append to the same application file at the same time, each in
// a process of its own, as separate runs of the program would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <string>
#include <vector>

#include "files/application_file.h"
#include "files/files_test_support.h"
#include "platform/file_test_support.h"
#include "platform/signals.h"

namespace qevnet::files {
namespace {

using platform::testing::read_file;
using platform::testing::run_in_child;
using platform::testing::ScratchDirectory;
using platform::testing::write_file;
using testing::record;

std::string answer(int run, int field) {
  return "run " + std::to_string(run) + " field " + std::to_string(field);
}

std::string records_of_run(int run) {
  std::string bytes;
  for (int field = 1; field <= 9; ++field) bytes += record(answer(run, field));
  return bytes;
}

// One run of the form: opens, writes nine answers, closes.
int append_run(int run) {
  FileTable table;
  open_for_append(table, "QEVNET.APP", 1);
  for (int field = 1; field <= 9; ++field) write_quoted(table, 1, answer(run, field));
  close_file(table, 1);
  return 0;
}

TEST(ConcurrentRuns, EveryRunKeepsItsNineRecordsTogether) {
  constexpr int runs = 24;
  ScratchDirectory scratch;
  write_file("QEVNET.APP", record("earlier") + "\x1A");
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int run = 0; run < runs; ++run) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      char ignored;
      while (::read(start[0], &ignored, 1) > 0) {  // all start when the pipe closes
      }
      int status = 2;
      try {
        status = append_run(run);
      } catch (...) {
      }
      ::_exit(status);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto contents = read_file("QEVNET.APP");
  ASSERT_EQ(contents.substr(0, record("earlier").size()), record("earlier"));
  std::size_t total = record("earlier").size();
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    EXPECT_NE(contents.find(records_of_run(run)), std::string::npos);
    total += records_of_run(run).size();
  }
  EXPECT_EQ(contents.size(), total) << "records were lost or mixed";
}

TEST(ConcurrentRuns, ARunThatWroteMeanwhileIsNotOverwritten) {
  ScratchDirectory scratch;
  FileTable table;
  open_for_append(table, "QEVNET.APP", 1);
  write_quoted(table, 1, "mine");
  EXPECT_EQ(run_in_child([] { return append_run(1); }), 0);
  close_file(table, 1);
  EXPECT_EQ(read_file("QEVNET.APP"), records_of_run(1) + record("mine"));
}

TEST(ConcurrentRuns, ARunThatCutTheEndMarkMeanwhileIsNotOverwritten) {
  ScratchDirectory scratch;
  // An end mark with a long tail behind it: the other run's records are
  // shorter than what it cut off, so the file is smaller than at the opening.
  const std::string before = "\x1A" + std::string(127, 'z');
  write_file("QEVNET.APP", before);
  FileTable table;
  open_for_append(table, "QEVNET.APP", 1);
  write_quoted(table, 1, "mine");
  EXPECT_EQ(run_in_child([] {
              FileTable other;
              open_for_append(other, "QEVNET.APP", 1);
              write_quoted(other, 1, "theirs");
              close_file(other, 1);
              return 0;
            }),
            0);
  close_file(table, 1);
  EXPECT_EQ(read_file("QEVNET.APP"), record("theirs") + record("mine"));
}

// The writer stops itself inside its write, as a frozen machine would: it
// holds the lock and has done everything but the write.
long stop_then_write(int handle, const void* bytes, std::size_t count) {
  ::raise(SIGSTOP);
  return ::write(handle, bytes, count);
}

// A run in a child that opens the file, gives its nine answers, tells the
// parent on `opened`, and closes when the parent writes to `go`; `before_close`
// runs just before the close. Its exit status is the error the close raised.
pid_t start_run(int run, int opened, int go, const std::function<void()>& before_close) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  // A process group of its own: a stopped member of the suite's group
  // would have the kernel send SIGHUP and SIGCONT to every test in that
  // group, should the group lose its last parent outside it meanwhile (a
  // suite started without job control). That killed this run and cut short
  // the leak check's ptrace stop in other tests, which then never ended.
  ::setpgid(0, 0);
  int status = 250;
  try {
    FileTable table;
    open_for_append(table, "QEVNET.APP", 1);
    for (int field = 1; field <= 9; ++field) write_quoted(table, 1, answer(run, field));
    char byte = 'o';
    if (::write(opened, &byte, 1) == 1 && ::read(go, &byte, 1) == 1) {
      before_close();
      status = static_cast<int>(testing::error_of([&] { close_file(table, 1); }));
    }
  } catch (...) {
  }
  ::_exit(status);
}

// Run 1 is frozen inside its locked close; run 2's polite end cannot get the
// lock and writes without it; then run 1 goes on. An appending write cannot
// land on run 2's records, wherever run 1 was when it froze.
TEST(ConcurrentRuns, AFrozenHolderOverwritesNothingWrittenWithoutTheLock) {
  ScratchDirectory scratch;
  write_file("QEVNET.APP", record("earlier"));
  int opened[2], go_first[2], go_second[2];
  ASSERT_EQ(::pipe(opened), 0);
  ASSERT_EQ(::pipe(go_first), 0);
  ASSERT_EQ(::pipe(go_second), 0);
  const pid_t first = start_run(1, opened[1], go_first[0], [] { platform::replace_write_call(stop_then_write); });
  const pid_t second = start_run(2, opened[1], go_second[0], [] { platform::signal_flags().hang_up = true; });
  char bytes[2];
  ASSERT_EQ(::read(opened[0], bytes, 1) + ::read(opened[0], bytes + 1, 1), 2) << "a run did not open the file";

  ASSERT_EQ(::write(go_first[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
  ASSERT_TRUE(WIFSTOPPED(status)) << "run 1 ended instead of stopping in its write";
  ASSERT_EQ(::write(go_second[1], "g", 1), 1);
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run 2's close failed";
  EXPECT_EQ(read_file("QEVNET.APP"), record("earlier") + records_of_run(2)) << "run 2 did not write without the lock";

  ::kill(first, SIGCONT);
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run 1's close failed";
  EXPECT_EQ(read_file("QEVNET.APP"), record("earlier") + records_of_run(2) + records_of_run(1));
  for (const int end : {opened[0], opened[1], go_first[0], go_first[1], go_second[0], go_second[1]}) ::close(end);
}

TEST(ConcurrentRuns, ASingleRunContinuesWhereItLeftOff) {
  ScratchDirectory scratch;
  // The block boundary falls behind a Ctrl+Z inside a record: looking for
  // the end mark afresh would take it for one.
  write_file("QEVNET.APP", "");
  FileTable table;
  open_for_append(table, "QEVNET.APP", 1);
  const std::string first = std::string(500, 'a') + "\x1A" + std::string(100, 'b');
  write_quoted(table, 1, first);
  write_quoted(table, 1, "next");
  close_file(table, 1);
  EXPECT_EQ(read_file("QEVNET.APP"), record(first) + record("next"));
}

}  // namespace
}  // namespace qevnet::files
