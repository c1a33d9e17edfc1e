// Failures the host really produces: permissions (as an unprivileged user),
// a full or read-only file system, no free descriptor, the file size limit.
// Each runs in a child process, whose exit status is the error raised.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
using platform::testing::read_file;
using platform::testing::run_in_child;
using platform::testing::ScratchDirectory;
using platform::testing::write_file;
using testing::error_of;
using testing::record;
namespace error = base::error;

// The error that opening QEVNET.APP raises in a child after `set_up`; an
// opening that works is closed again and counts as 0.
int open_error_in_child(const std::function<bool()>& set_up, const char* name = "QEVNET.APP") {
  return run_in_child([&] {
    if (!set_up()) return child_cannot_set_up;
    FileTable table;
    const auto code = error_of([&] { open_for_append(table, name, 1); });
    const bool nothing_open = table.files.empty();
    close_all_files(table);
    return code != 0 && !nothing_open ? 1 : static_cast<int>(code);
  });
}

TEST(OpenForAppendAsUnprivilegedUser, DeniedAccessIsAnAccessError) {
  struct Case {
    const char* what;
    bool file_there;
    mode_t file_mode;
    mode_t directory_mode;
  };
  const Case cases[] = {
      {"read-only file", true, 0444, 0777},
      {"write-only file", true, 0222, 0777},  // writing alone would work: still refused
      {"no access at all", true, 0000, 0777},
      {"cannot create in the directory", false, 0, 0555},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    if (c.file_there) {
      write_file("QEVNET.APP", "old");
      ::chmod("QEVNET.APP", c.file_mode);
    }
    ::chmod(scratch.path().c_str(), c.directory_mode);
    const int result = open_error_in_child(platform::testing::become_unprivileged);
    ::chmod(scratch.path().c_str(), 0700);
    if (result == child_cannot_set_up) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(result, error::path_file_access_error);
  }
}

TEST(OpenForAppend, NoFreeDescriptorIsAnAccessError) {
  ScratchDirectory scratch;
  write_file("QEVNET.APP", "");
  const int result = open_error_in_child([] {
    testing::meet_the_error_type_once();
    const auto lowest = static_cast<rlim_t>(testing::lowest_free_descriptor());
    const rlimit limit{lowest, lowest};
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
  });
  EXPECT_EQ(result, error::path_file_access_error);
}

TEST(OpenForAppend, AFullDirectoryIsTooManyFiles) {
  ScratchDirectory scratch;
  ::mkdir("small", 0755);
  // The file system's root directory takes its only inode.
  const int result = open_error_in_child(
      [] { return platform::testing::mount_small_file_system("small", 1, 65536); }, "small/QEVNET.APP");
  if (result == child_cannot_set_up) GTEST_SKIP() << "cannot mount a small file system";
  EXPECT_EQ(result, error::too_many_files);
}

TEST(OpenForAppend, AReadOnlyFileSystemDeniesPermission) {
  for (const bool file_there : {true, false}) {
    SCOPED_TRACE(file_there ? "existing file" : "file to create");
    ScratchDirectory scratch;
    ::mkdir("ro", 0755);
    const int result = open_error_in_child(
        [file_there] {
          if (!platform::testing::mount_small_file_system("ro", 16, 65536)) return false;
          if (file_there) write_file("ro/QEVNET.APP", "old");
          return ::mount(nullptr, "ro", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        },
        "ro/QEVNET.APP");
    if (result == child_cannot_set_up) GTEST_SKIP() << "cannot mount a small file system";
    EXPECT_EQ(result, error::permission_denied);
  }
}

std::string hundred_byte_answer(const std::string& whose, int field) {
  const auto head = whose + " " + std::to_string(field) + " ";
  return head + std::string(100 - head.size(), static_cast<char>('a' + field));
}

std::string records_of(const std::string& whose) {
  std::string bytes;
  for (int field = 1; field <= 9; ++field) bytes += record(hundred_byte_answer(whose, field));
  return bytes;
}

// One run: nine answers of 100 bytes; the error its close raised, and what
// it says of its records.
struct RunResult {
  base::ErrorCode error = 0;
  RecordsReport report;
  std::vector<std::string> notes;
};

RunResult run_of(const std::string& whose, const std::string& name) {
  RunResult result;
  FileTable table;
  table.lock_waiting.note = [&](std::string_view text) { result.notes.emplace_back(text); };
  result.error = error_of([&] {
    open_for_append(table, name, 1);
    for (int field = 1; field <= 9; ++field) write_quoted(table, 1, hundred_byte_answer(whose, field));
    close_file(table, 1);
  });
  result.report = table.closed[1];
  return result;
}

enum class Limit { file_size, full_disk };

// A close whose one write the host cuts short, four and a half records in,
// then a second run once there is room: the first run's whole records stay,
// the torn one is cut off, and the second run's records follow whole. The
// full disk is a 16 KiB file system, freed by deleting a filler file.
TEST(ShortWrite, LeavesOnlyWholeRecordsForTheNextRun) {
  for (const auto limit : {Limit::file_size, Limit::full_disk}) {
    SCOPED_TRACE(limit == Limit::file_size ? "file size limit" : "full disk");
    ScratchDirectory scratch;
    ::mkdir("small", 0755);
    // The file ends 466 bytes short of a page, where the file size limit
    // is or the file system's last free page ends.
    constexpr long page = 4096;
    const std::string earlier = record(std::string(page - 4 - 4 * 104 - 50, 'e'));  // 104: a record's size
    const int status = run_in_child([&] {
      if (limit == Limit::full_disk && !platform::testing::mount_small_file_system("small", 16, 4 * page)) {
        return child_cannot_set_up;
      }
      write_file("small/QEVNET.APP", earlier);
      if (limit == Limit::full_disk) write_file("small/FILLER", std::string(3 * page, 'f'));
      const int first = run_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size_limit{static_cast<rlim_t>(page), static_cast<rlim_t>(page)};
        if (limit == Limit::file_size && ::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) return child_cannot_set_up;
        const auto result = run_of("first", "small/QEVNET.APP");
        std::string lines;
        for (const auto& note : result.notes) lines += note + "\n";
        write_file("notes", lines);
        write_file("report", std::to_string(result.report.records_in_file) + " " +
                                 std::to_string(result.report.start));
        return static_cast<int>(result.error);
      });
      if (first != error::disk_full) return first == child_cannot_set_up ? first : 100 + first;
      write_file("after-first", read_file("small/QEVNET.APP"));
      ::unlink("small/FILLER");
      const auto second = run_of("second", "small/QEVNET.APP");
      write_file("after-second", read_file("small/QEVNET.APP"));
      return static_cast<int>(second.error);
    });
    if (status == child_cannot_set_up) GTEST_SKIP() << "cannot set the limit up";
    ASSERT_EQ(status, 0) << "the first run did not end in 61 (100 + its error), or the second failed";
    const auto first_four = records_of("first").substr(0, 4 * 104);
    EXPECT_EQ(read_file("after-first"), earlier + first_four);
    EXPECT_EQ(read_file("report"), "4 " + std::to_string(earlier.size()));
    EXPECT_EQ(read_file("after-second"), earlier + first_four + records_of("second"));
    // The five records left out are in the operator's log, whole.
    const auto notes = read_file("notes");
    EXPECT_NE(notes.find("5 of 9 answers follow"), std::string::npos) << notes;
    for (int field = 5; field <= 9; ++field) {
      EXPECT_NE(notes.find("\n\"" + hundred_byte_answer("first", field) + "\"\n"), std::string::npos) << field;
    }
  }
}

TEST(ShortWrite, ADeviceThatTakesNothingIsDiskFull) {
  ScratchDirectory scratch;
  if (::symlink("/dev/full", "QEVNET.APP") != 0) GTEST_SKIP() << "no /dev/full";
  FileTable table;
  open_for_append(table, "QEVNET.APP", 1);
  write_quoted(table, 1, "x");
  EXPECT_EQ(error_of([&] { close_all_files(table); }), error::disk_full);
  EXPECT_TRUE(table.files.empty());
  open_for_append(table, "QEVNET.APP", 1);
  write_quoted(table, 1, std::string(600, 'x'));
  EXPECT_EQ(error_of([&] { close_file(table, 1); }), error::disk_full);
  EXPECT_TRUE(table.files.empty());
}

}  // namespace
}  // namespace qevnet::files
