/*
 * Drives the append, close and end-mark code against real files in scratch directories and
 * compares the resulting bytes exactly. A typical test prepares the file's old contents, opens it
 * through a FileTable, queues answers with write_quoted, closes, and reads the file back. Queued
 * records stay in the table until the close, so what happens between the last answer and
 * close_file is where the rotation case steps in. Lock contention comes from a forked child
 * process, and sync failures from a replacement sync call that reports through one shared
 * variable.
 */
#include "files/application_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "files/files_test_support.h"
#include "platform/file_test_support.h"

namespace qevnet::files {
namespace {

using platform::testing::file_exists;
using platform::testing::read_file;
using platform::testing::ScratchDirectory;
using platform::testing::write_file;
using testing::error_of;
using testing::lowest_free_descriptor;
using testing::record;
namespace error = base::error;

// The sample holds the awkward answers too: an empty one, one containing a double quote and one
// containing a comma, all of which must come back unescaped between the outer quotes.
std::vector<std::string> nine_answers() {
  return {"Ann Example", "12 Harbour Lane", "Quorlhaven", "555-0101", "ann@example.org",
          "", "Yes", "5\"", "Pascal, C"};
}

// Joins the records in answer order with nothing between them, so an empty list gives an empty
// string.
std::string records_of(const std::vector<std::string>& answers) {
  std::string bytes;
  for (const auto& answer : answers) bytes += record(answer);
  return bytes;
}

// The table lives only for this call, so each call behaves like a separate run. With no answers it
// opens and closes without a single write_quoted.
void append_run(const std::vector<std::string>& answers) {
  FileTable table;
  open_for_append(table, "QEVNET.APP", 1);
  for (const auto& answer : answers) write_quoted(table, 1, answer);
  close_file(table, 1);
}

TEST(EndMarkOffset, TakesTheFirstCtrlZThatNoLineEndFollows) {
  struct Case {
    std::string tail;
    std::size_t offset;
  };
  // The literals are split after \x1A because a hex escape swallows every hex digit behind it, and
  // the letter b is one. In the sixth case the quote, a, 0x1A, b, quote, CR and LF fill offsets 0
  // to 6; the CR LF disqualifies the 0x1A at 2, so the answer is the size, 7. In the eighth case x
  // and y take 7 and 8, and the mark is found at 9.
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"ab\x1A", 2},
      {"\x1A\x1A", 0},
      {"a\x1A" "b\x1A", 1},
      {"\"a\x1A" "b\"\r\n", 7},           // inside a record
      {"\"a\x1A" "b\"\r\n\x1A", 7},       // inside a record, then the real mark
      {"\"a\x1A" "b\"\r\nxy\x1A" "z\x1A", 9},
      {"x\x1A\r", 1},                     // CR alone is no line end
      {"x\x1A\n", 1},                     // nor LF alone
      {"x\x1A\n\r", 1},
      {"\r\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tail));
    const std::vector<std::uint8_t> tail(c.tail.begin(), c.tail.end());
    EXPECT_EQ(end_mark_offset(tail), c.offset);
  }
}

TEST(OpenForAppend, WritesOverTheEndMark) {
  struct Case {
    const char* what;
    // nullopt means that no file exists before the run, which is a different start from an empty
    // file.
    std::optional<std::string> before;
    std::vector<std::string> answers;
    std::string after;
  };
  // The mark is byte 99 of 100, so exactly 99 old bytes must survive.
  const std::string hundred = std::string(99, 'a') + "\x1A";
  // 300 bytes in all: the search covers offsets 172 to 299, so the 0x1A at offset 10 is ordinary
  // data and stays.
  const std::string early_mark = std::string(10, 'a') + "\x1A" + std::string(289, 'b');
  // 99 bytes, so the whole file is searched. The marks are at 90 and 95, and cutting at the first
  // drops the second along with the letters around it.
  const std::string two_marks = std::string(90, 'a') + "\x1A" + "bbbb" + "\x1A" + "ccc";
  const std::string mark_in_record = record("a\x1A" "b") + record("c");
  // 178 bytes, with the mark at offset 50, the first one searched. The result is only 55 bytes
  // long, so without a real cut 123 old bytes would remain behind the new record.
  const std::string long_tail = std::string(50, 'a') + "\x1A" + std::string(127, 'z');
  // The last byte the search looks at, and the first one it must not.
  const std::string mark_128_from_end = std::string("a\x1A").append(127, 'b');
  // 130 bytes put the start of the search at offset 2, one past the mark at offset 1. The string
  // above is one byte shorter, its search starts at 1, and the mark is found.
  const std::string mark_129_from_end = std::string("a\x1A").append(128, 'b');
  std::string every_byte;
  // The counter is an int because an eight-bit one would wrap from 255 to 0 and never end the
  // loop. The answer includes NUL, CR, LF and 0x1A, which must pass through unchanged.
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  const Case cases[] = {
      {"new file, nine records", std::nullopt, nine_answers(), records_of(nine_answers())},
      {"Yes", std::nullopt, {"Yes"}, "\x22Yes\x22\r\n"},
      {"empty answer", std::nullopt, {""}, "\x22\x22\r\n"},
      {"double quote kept", std::nullopt, {"5\""}, "\x22\x35\x22\x22\r\n"},
      {"every byte value", std::nullopt, {every_byte}, record(every_byte)},
      {"100 bytes ending in 1A", hundred, nine_answers(), hundred.substr(0, 99) + records_of(nine_answers())},
      {"1A outside the last 128 bytes", early_mark, {"Yes"}, early_mark + record("Yes")},
      {"two 1A: the lower one", two_marks, {"Yes"}, std::string(90, 'a') + record("Yes")},
      // Whatever lay behind the mark goes with it: never a record with old bytes behind it.
      {"what follows the mark", long_tail, {"Y"}, std::string(50, 'a') + record("Y")},
      {"1A 128 bytes from the end", mark_128_from_end, {"Y"}, std::string("a").append(record("Y"))},
      {"1A 129 bytes from the end", mark_129_from_end, {"Y"}, mark_129_from_end + record("Y")},
      {"1A inside an earlier record", mark_in_record, {"d"}, mark_in_record + record("d")},
      {"1A in a record, then the end mark", mark_in_record + "\x1A", {"d"}, mark_in_record + record("d")},
      {"no line end behind the 1A", "x\x1A\r", {"d"}, std::string("x").append(record("d"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case keeps one case's file from becoming the next one's old
    // contents.
    ScratchDirectory scratch;
    if (c.before) write_file("QEVNET.APP", *c.before);
    append_run(c.answers);
    EXPECT_EQ(read_file("QEVNET.APP"), c.after);
  }
}

TEST(OpenForAppend, OpeningAndClosingAloneChangeNothing) {
  ScratchDirectory scratch;
  // Two marks at the end show that the cut belongs to writing records: a run without any must
  // leave both in place.
  const std::string before = record("old") + "\x1A\x1A";
  write_file("QEVNET.APP", before);
  append_run({});
  EXPECT_EQ(read_file("QEVNET.APP"), before);
  std::filesystem::remove("QEVNET.APP");
  // With the file removed, the opening creates it, and closing without records leaves it empty.
  append_run({});
  EXPECT_EQ(read_file("QEVNET.APP"), "");
}

// A sysop rotates the file while a run has it open: the records go to the
// file the name names at the close, and the moved file keeps what it had.
TEST(CloseFile, WritesToTheFileTheNameNamesAtTheClose) {
  struct Case {
    const char* what;
    // nullopt leaves the name free, so the close has to create the file; an empty string puts an
    // empty file there.
    std::optional<std::string> new_file;  // what the sysop puts at the name, if anything
    std::string expected;
  };
  const Case cases[] = {
      {"moved away, nothing in its place", std::nullopt, record("new")},
      {"moved away, a new empty file", "", record("new")},
      {"moved away, a new file with a record", record("sysop"), record("sysop") + record("new")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    write_file("QEVNET.APP", record("old"));
    FileTable table;
    open_for_append(table, "QEVNET.APP", 1);
    write_quoted(table, 1, "new");
    // Renaming moves the name but not the open descriptor, which still refers to the old file. A
    // close that simply wrote through it would put the record into ROTATED.APP.
    std::filesystem::rename("QEVNET.APP", "ROTATED.APP");
    if (c.new_file) write_file("QEVNET.APP", *c.new_file);
    close_file(table, 1);
    EXPECT_EQ(read_file("QEVNET.APP"), c.expected);
    EXPECT_EQ(read_file("ROTATED.APP"), record("old"));
  }
}

// Another program's whole-file lock on `path`, held by a child process for
// as long as the object lives or until release().
class LockedByAnotherProgram {
 public:
  // The holder must be another process, since fcntl record locks never conflict within the process
  // that owns them. One pipe reports whether the lock was obtained, the other keeps the child
  // alive; the constructor returns only once the lock is held. The child closes its copy of the
  // let_go write end, or its own read would never see the end of the pipe.
  explicit LockedByAnotherProgram(const std::string& path) {
    int ready[2];
    int let_go[2];
    if (::pipe(ready) != 0 || ::pipe(let_go) != 0) throw std::runtime_error("pipe");
    holder_ = ::fork();
    if (holder_ < 0) throw std::runtime_error("fork");
    if (holder_ == 0) {
      ::close(ready[0]);
      ::close(let_go[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
      // Zero start and length cover the file from its first byte to its end, however far it grows.
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      // F_SETLK fails at once instead of waiting, so a lock held elsewhere is reported as 'n' and
      // the constructor does not hang.
      const char locked = fd >= 0 && ::fcntl(fd, F_SETLK, &whole) == 0 ? 'y' : 'n';
      [[maybe_unused]] auto written = ::write(ready[1], &locked, 1);
      char byte = 0;
      // No byte is ever sent: the read returns 0 when the parent's end closes, even if the parent
      // dies. The descriptor fd stays open until then, and the exit drops the lock.
      [[maybe_unused]] auto got = ::read(let_go[0], &byte, 1);  // until the test lets go
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(let_go[0]);
    release_fd_ = let_go[1];
    char locked = 'n';
    // False when the child ended without reporting: the parent has closed its own write end, so
    // the read sees the end of the pipe.
    const bool told = ::read(ready[0], &locked, 1) == 1;
    ::close(ready[0]);
    if (!told || locked != 'y') {
      // A constructor that throws runs no destructor, so the child has to be let go and reaped
      // here.
      release();
      throw std::runtime_error("the other program could not lock " + path);
    }
  }
  ~LockedByAnotherProgram() { release(); }
  // A copy would close the same descriptor and wait for the same child a second time.
  LockedByAnotherProgram(const LockedByAnotherProgram&) = delete;
  LockedByAnotherProgram& operator=(const LockedByAnotherProgram&) = delete;

  // Waiting for the child's exit guarantees that the lock is gone on return. Setting release_fd_
  // to -1 makes further calls do nothing, so the destructor may follow an explicit release.
  void release() {
    if (release_fd_ < 0) return;
    ::close(release_fd_);
    release_fd_ = -1;
    int status = 0;
    ::waitpid(holder_, &status, 0);
  }

 private:
  pid_t holder_ = -1;
  int release_fd_ = -1;
};

// The append position is only sound under the lock: while another program
// holds it, the opening waits, and goes on once it is released.
TEST(OpenForAppend, WaitsWhileAnotherProgramHoldsTheLock) {
  ScratchDirectory scratch;
  write_file("QEVNET.APP", record("old"));
  LockedByAnotherProgram other("QEVNET.APP");
  FileTable table;
  std::atomic<bool> opened = false;
  std::thread opening([&] {
    open_for_append(table, "QEVNET.APP", 1);
    opened = true;
  });
  // A slow machine cannot make this check fail wrongly: an opening that has not even started also
  // leaves the flag false.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // Must not end the test early, because destroying a thread that is still joinable terminates the
  // process.
  EXPECT_FALSE(opened) << "opened while another program held the lock";
  // Has to come before the join, since the opening thread waits for this lock. The table is
  // touched again only after the join, so the two threads never use it at once.
  other.release();
  opening.join();
  EXPECT_TRUE(opened);
  write_quoted(table, 1, "new");
  close_file(table, 1);
  EXPECT_EQ(read_file("QEVNET.APP"), record("old") + record("new"));
}

TEST(OpenForAppend, FindsTheFileWhateverTheCaseOfItsName) {
  ScratchDirectory scratch;
  write_file("qevnet.app", record("old"));
  append_run({"new"});
  EXPECT_FALSE(file_exists("QEVNET.APP"));
  EXPECT_EQ(read_file("qevnet.app"), record("old") + record("new"));
}

TEST(WriteQuoted, NothingReachesTheFileBeforeTheCloseWritesItAllAtOnce) {
  ScratchDirectory scratch;
  FileTable table;
  open_for_append(table, "QEVNET.APP", 1);
  // file_size throws for a missing file, so this also relies on the opening having created it.
  const auto size = [] { return std::filesystem::file_size("QEVNET.APP"); };
  const std::string first(508, 'a');  // a record of exactly 512 bytes
  const std::string long_answer(600, 'b');
  for (const auto& answer : {first, std::string(), long_answer}) {
    write_quoted(table, 1, answer);
    EXPECT_EQ(size(), 0u) << "records reach the file only when it is closed";
  }
  close_file(table, 1);
  EXPECT_EQ(read_file("QEVNET.APP"), record(first) + record("") + record(long_answer));
}

TEST(WriteQuoted, ANumberNotOpenIsBadAndWritesNothing) {
  ScratchDirectory scratch;
  FileTable table;
  open_for_append(table, "QEVNET.APP", 1);
  // 257 has the same low eight bits as the open number 1. write_quoted must refuse it all the
  // same, whereas close_file accepts it.
  for (const int number : {2, 0, -1, 256, 257, 32767, -32768}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(error_of([&] { write_quoted(table, number, "x"); }), error::bad_file_name_or_number);
  }
  EXPECT_EQ(table.files.at(1).records, "");
  close_all_files(table);
  EXPECT_EQ(read_file("QEVNET.APP"), "");
}

TEST(CloseFile, UsesTheLowEightBitsAndIgnoresNumbersNotOpen) {
  ScratchDirectory scratch;
  FileTable table;
  EXPECT_EQ(error_of([&] { close_file(table, 2); }), 0);
  open_for_append(table, "QEVNET.APP", 1);
  write_quoted(table, 1, "x");
  // Their low eight bits are 2, 0, 0 and 255, none of which is open.
  for (const int number : {2, 0, 256, -1}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(error_of([&] { close_file(table, number); }), 0);
    EXPECT_EQ(table.files.size(), 1u);
  }
  // New descriptors take the lowest free number, so once the file's own is released the lowest
  // free one drops below this value.
  const int free_before_close = lowest_free_descriptor();
  // 257 is 0x101, whose low eight bits are 1, so this closes the file opened as 1.
  close_file(table, 257);
  EXPECT_TRUE(table.files.empty());
  EXPECT_LT(lowest_free_descriptor(), free_before_close) << "the host file was not closed";
  EXPECT_EQ(read_file("QEVNET.APP"), record("x"));
  EXPECT_EQ(error_of([&] { close_file(table, 1); }), 0);
  open_for_append(table, "QEVNET.APP", 1);  // the number is free again
  close_file(table, 1);
}

TEST(CloseAllFiles, WritesOutAndClosesEveryFile) {
  ScratchDirectory scratch;
  FileTable table;
  open_for_append(table, "QEVNET.APP", 1);
  open_for_append(table, "OTHER.APP", 7);
  // Answers are queued in the opposite order to the numbers; each must still end up in its own
  // file.
  write_quoted(table, 7, "seven");
  write_quoted(table, 1, "one");
  close_all_files(table);
  EXPECT_TRUE(table.files.empty());
  EXPECT_EQ(read_file("QEVNET.APP"), record("one"));
  EXPECT_EQ(read_file("OTHER.APP"), record("seven"));
  EXPECT_EQ(error_of([&] { close_all_files(table); }), 0);
}

// What the close asked of the sync call: which descriptor, and whether the
// records were in the file by then.
struct SyncSeen {
  int calls = 0;
  std::string file_at_sync;
  int fail_with = 0;  // errno to fail with, or 0
};
// Shared because watched_sync receives only a descriptor. The test resets it before each case, so
// counts and failures do not carry over.
SyncSeen sync_seen;

int watched_sync(int handle) {
  ++sync_seen.calls;
  // Read by name rather than through the handle, so it shows what any other reader would find at
  // that moment.
  sync_seen.file_at_sync = read_file("QEVNET.APP");
  if (sync_seen.fail_with != 0) {
    // Set after the file has been read, since those calls may change errno themselves.
    errno = sync_seen.fail_with;
    return -1;
  }
  return ::fsync(handle);
}

// The close makes the records durable before it counts as done, and a sync
// that fails is reported, never taken for success.
TEST(CloseFile, SyncsTheRecordsAndReportsASyncThatFails) {
  struct Case {
    const char* what;
    int fail_with;
    base::ErrorCode error;
  };
  const Case cases[] = {
      {"sync succeeds", 0, 0},
      {"device error", EIO, error::device_io_error},
      {"no space left for the data", ENOSPC, error::disk_full},
      {"quota", EDQUOT, error::disk_full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    sync_seen = SyncSeen{0, "", c.fail_with};
    const auto previous = platform::replace_sync_call(watched_sync);
    FileTable table;
    open_for_append(table, "QEVNET.APP", 1);
    write_quoted(table, 1, "kept");
    // An expectation that fails here still lets the next line put the previous sync call back; an
    // assertion would leave the watcher installed for later tests.
    EXPECT_EQ(error_of([&] { close_file(table, 1); }), c.error);
    platform::replace_sync_call(previous);
    EXPECT_EQ(sync_seen.calls, 1);
    EXPECT_EQ(sync_seen.file_at_sync, record("kept")) << "synced before the records were written";
    EXPECT_TRUE(table.files.empty()) << "a failed sync must still release the file";
  }
}

TEST(OpenForAppend, RefusesASecondOpeningOfTheNumberOrTheFile) {
  ScratchDirectory scratch;
  FileTable table;
  open_for_append(table, "QEVNET.APP", 1);
  write_quoted(table, 1, "kept");
  ::link("QEVNET.APP", "LINKED.APP");
  struct Case {
    const char* name;
    int number;
  };
  // Each case meets a different reason for refusal: a number in use, even for another file, the
  // same name, another case, another spelling of the path, and a hard link. The link's name
  // differs entirely, so only the file's identity can reveal it.
  const Case cases[] = {
      {"QEVNET.APP", 1}, {"OTHER.APP", 1}, {"QEVNET.APP", 2}, {"qevnet.app", 2},
      {"./QEVNET.APP", 3}, {"LINKED.APP", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::string(" as ") + std::to_string(c.number));
    EXPECT_EQ(error_of([&] { open_for_append(table, c.name, c.number); }), error::file_already_open);
    EXPECT_EQ(table.files.size(), 1u);
  }
  // The number in use is refused before the name is touched, so the attempt leaves no new file
  // behind.
  EXPECT_FALSE(file_exists("OTHER.APP"));
  close_all_files(table);
  EXPECT_EQ(read_file("QEVNET.APP"), record("kept"));
}

TEST(OpenForAppend, FailuresOpenNothing) {
  ScratchDirectory scratch;
  ::mkdir("DIR.APP", 0755);
  write_file("PLAIN", "");
  // readlink adds no terminator. The zero-filled array and the one byte held back supply it.
  std::array<char, PATH_MAX> self{};
  ASSERT_GT(::readlink("/proc/self/exe", self.data(), self.size() - 1), 0);
  ::symlink(self.data(), "BUSY.APP");  // a running program: its image cannot be written
  ::symlink("NOWHERE/X", "DANGLING.APP");
  struct Case {
    std::string name;
    int number;
    base::ErrorCode error;
  };
  // The name with a NUL inside is built with its length of 11, because a plain literal would end
  // at the NUL. 300 letters exceed the 255 bytes Linux allows in a name. PLAIN is a file used as a
  // directory, and the dangling link points into a directory that does not exist, so nothing can
  // be created through it.
  const Case cases[] = {
      {"", 1, error::bad_file_name_or_number},
      {"QEVNET.APP", 0, error::bad_file_name_or_number},
      {"QEVNET.APP", 256, error::bad_file_name_or_number},
      {"QEVNET.APP", -1, error::bad_file_name_or_number},
      {std::string("QEVNET\0.APP", 11), 1, error::bad_file_name},
      {std::string(300, 'Q'), 1, error::bad_file_name},
      {"APPS/", 1, error::bad_file_name},
      {"DIR.APP", 1, error::path_file_access_error},
      {"NODIR/QEVNET.APP", 1, error::path_not_found},
      {"PLAIN/QEVNET.APP", 1, error::path_not_found},
      {"BUSY.APP", 1, error::permission_denied},
      {"DANGLING.APP", 1, error::path_file_access_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20) + " as " + std::to_string(c.number));
    FileTable table;
    const int free_before = lowest_free_descriptor();
    EXPECT_EQ(error_of([&] { open_for_append(table, c.name, c.number); }), c.error);
    EXPECT_TRUE(table.files.empty());
    // An unchanged lowest free descriptor shows that a failed opening leaks none, even where the
    // failure came after a descriptor was obtained.
    EXPECT_EQ(lowest_free_descriptor(), free_before);
  }
  // Several cases pass this valid name with a bad number; the number must be refused before the
  // file is created.
  EXPECT_FALSE(file_exists("QEVNET.APP"));
}

}  // namespace
}  // namespace qevnet::files
