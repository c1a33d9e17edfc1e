/*
 * Checks the file calls against the real system: errno values fed to the mapping functions, then
 * files, directories, devices, limits and locks set up so that a call meets a given condition.
 * Most tests first make a scratch working directory, so the short relative names stay private to
 * them. Steps that change identity, limits or mounts run in a forked child, whose exit code
 * carries the verdict, because an expectation failing there would not reach the parent. The two
 * lock tests fork by themselves, since holder and contender must be alive together, and they keep
 * in step over pipes.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "platform/file_test_support.h"
#include "platform/signals.h"

namespace qevnet::platform {

// Shows conditions by name in failure messages.
void PrintTo(FileCondition condition, std::ostream* out) { *out << condition_name(condition); }

namespace {

using testing::read_file;
using testing::run_in_child;
using testing::ScratchDirectory;
using testing::write_file;

// Feeds bare errno values, so no file is needed. ENOENT reads as not_found here, while the table
// for creates below expects path_not_found for the same number. EAGAIN and EWOULDBLOCK are one
// number on Linux; listing both keeps the table right where they differ.
TEST(ConditionFromErrno, MapsEveryErrorTheCallersTellApart) {
  struct Case {
    int error;
    FileCondition condition;
  };
  const Case cases[] = {
      {0, FileCondition::ok},
      {ENOENT, FileCondition::not_found},
      {ENOTDIR, FileCondition::path_not_found},
      {EEXIST, FileCondition::already_exists},
      {EACCES, FileCondition::access_denied},
      {EPERM, FileCondition::access_denied},
      {EISDIR, FileCondition::access_denied},
      {EAGAIN, FileCondition::lock_conflict},
      {EWOULDBLOCK, FileCondition::lock_conflict},
      {EDEADLK, FileCondition::lock_conflict},
      {ETXTBSY, FileCondition::lock_conflict},
      {EBUSY, FileCondition::lock_conflict},
      {EMLINK, FileCondition::directory_full},
      {ENOSPC, FileCondition::no_space},
      {EDQUOT, FileCondition::no_space},
      {EFBIG, FileCondition::no_space},
      {EMFILE, FileCondition::too_many_open},
      {ENFILE, FileCondition::too_many_open},
      {ENAMETOOLONG, FileCondition::bad_name},
      {EILSEQ, FileCondition::bad_name},
      {EROFS, FileCondition::write_protected},
      {ENXIO, FileCondition::device_unavailable},
      {ENODEV, FileCondition::device_unavailable},
      {ENOMEDIUM, FileCondition::not_ready},
      {EMEDIUMTYPE, FileCondition::media_error},
      {EIO, FileCondition::device_io},
      {ELOOP, FileCondition::other},
      {EINVAL, FileCondition::other},
      {ENOLCK, FileCondition::other},
      {EBADF, FileCondition::other},
      {ENOMEM, FileCondition::other},
  };
  for (const auto& c : cases) {
    // The cases share one expectation line, so the errno number in the trace is what tells which
    // case failed.
    SCOPED_TRACE(c.error);
    EXPECT_EQ(condition_from_errno(c.error), c.condition);
  }
}

// A create does not mind that the name is missing, so ENOENT must come from the directory and
// reads as path_not_found. ENOSPC and EDQUOT, which are no_space in the general mapping, become
// directory_full here; the remaining values keep their general meaning.
TEST(CreateConditionFromErrno, NoRoomForAnEmptyFileIsAFullDirectory) {
  struct Case {
    int error;
    FileCondition condition;
  };
  const Case cases[] = {
      {ENOSPC, FileCondition::directory_full},
      {EDQUOT, FileCondition::directory_full},
      {EMLINK, FileCondition::directory_full},
      {ENOENT, FileCondition::path_not_found},
      {ENOTDIR, FileCondition::path_not_found},
      {EEXIST, FileCondition::already_exists},
      {EACCES, FileCondition::access_denied},
      {EROFS, FileCondition::write_protected},
      {EMFILE, FileCondition::too_many_open},
      {EIO, FileCondition::device_io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(create_condition_from_errno(c.error), c.condition);
  }
}

TEST(OpenFile, ReportsWhatStandsInTheWayOfTheName) {
  ScratchDirectory scratch;
  write_file("FILE", "abc");
  ::mkdir("DIR", 0755);
  ::symlink("NOWHERE", "DANGLING");
  // The dangling link counts as not_found because its own directory exists and only the target is
  // missing. The name of 300 letters exceeds the 255 bytes that Linux file systems commonly allow
  // for one name.
  struct Case {
    std::string path;
    FileCondition condition;
  };
  const Case cases[] = {
      {"FILE", FileCondition::ok},
      {"MISSING", FileCondition::not_found},
      {"DANGLING", FileCondition::not_found},
      {"DIR/MISSING", FileCondition::not_found},
      {"NODIR/FILE", FileCondition::path_not_found},
      {"NODIR/DEEPER/FILE", FileCondition::path_not_found},
      {"FILE/FILE", FileCondition::path_not_found},  // a file where a directory should be
      {"DIR", FileCondition::access_denied},          // a directory where a file should be
      {std::string(300, 'A'), FileCondition::bad_name},
  };
  for (const auto mode : {OpenMode::read_only, OpenMode::read_write, OpenMode::write_only}) {
    for (const auto& c : cases) {
      // Cutting the path to 20 characters keeps the 300-letter name from flooding the failure
      // message.
      SCOPED_TRACE(c.path.substr(0, 20) + " in mode " + std::to_string(static_cast<int>(mode)));
      const auto opened = open_file(c.path, mode);
      EXPECT_EQ(opened.condition, c.condition);
      // A handle must come with ok and with nothing else. This matters for DIR in read_only mode,
      // where the system's own open succeeds and a descriptor could slip out beside access_denied.
      EXPECT_EQ(opened.handle >= 0, c.condition == FileCondition::ok);
      if (opened.handle >= 0) {
        EXPECT_TRUE(::fcntl(opened.handle, F_GETFD) & FD_CLOEXEC);
        close_handle(opened.handle);
      }
    }
  }
}

TEST(OpenFile, PermissionsDenyAccess) {
  // The child may become another user, who needs search permission on the working directory.
  // Without mode 0777 the refusal could come from the directory, and the test would pass without
  // ever reaching LOCKED.
  ScratchDirectory scratch;
  ::chmod(scratch.path().c_str(), 0777);
  write_file("LOCKED", "abc");
  ::chmod("LOCKED", 0);
  // Giving up root cannot be undone, so it happens in a child; the test process keeps its rights
  // and can still remove the scratch directory.
  const int result = run_in_child([] {
    if (!testing::become_unprivileged()) return testing::child_cannot_set_up;
    const auto condition = open_file("LOCKED", OpenMode::read_only).condition;
    return condition == FileCondition::access_denied ? 0 : 1;
  });
  if (result == testing::child_cannot_set_up) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(result, 0);
}

TEST(OpenFile, ARunningProgramImageIsALockConflictForWriting) {
  // readlink adds no terminating zero. The array starts zeroed and one byte is held back from the
  // call, so the path always ends properly.
  std::array<char, PATH_MAX> self{};
  ASSERT_GT(::readlink("/proc/self/exe", self.data(), self.size() - 1), 0);
  // Linux refuses to open the image of a running program for writing with ETXTBSY, and this test
  // binary is itself such an image.
  EXPECT_EQ(open_file(self.data(), OpenMode::read_write).condition, FileCondition::lock_conflict);
  EXPECT_EQ(open_file(self.data(), OpenMode::write_only).condition, FileCondition::lock_conflict);
}

TEST(OpenFile, NoFreeDescriptorIsTooManyOpen) {
  ScratchDirectory scratch;
  write_file("FILE", "abc");
  const int result = run_in_child([] {
    // dup returns the lowest free number, which is then freed again. As a limit it forbids just
    // that number and those above: with 0, 1 and 2 open, dup gives 3, and a limit of 3 allows only
    // 0 to 2, so the next open fails with EMFILE.
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return testing::child_cannot_set_up;
    return open_file("FILE", OpenMode::read_only).condition == FileCondition::too_many_open ? 0 : 1;
  });
  // No skip here: lowering one's own limit needs no privilege, so a child that could not set up is
  // a failure too.
  EXPECT_EQ(result, 0);
}

TEST(CreateEmptyFile, CreatesOnceAndTellsAMissingDirectory) {
  ScratchDirectory scratch;
  // The mask is pinned so that the mode below is predictable: 0666 less 022 gives 0644. It belongs
  // to the whole process, so it is put back right after the create.
  const auto old_mask = ::umask(022);
  EXPECT_EQ(create_empty_file("NEW.APP"), FileCondition::ok);
  ::umask(old_mask);
  struct stat status {};
  ASSERT_EQ(::stat("NEW.APP", &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_size, 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_EQ(create_empty_file("NEW.APP"), FileCondition::already_exists);
  EXPECT_EQ(create_empty_file("NODIR/NEW.APP"), FileCondition::path_not_found);
  EXPECT_EQ(create_empty_file(std::string(300, 'A')), FileCondition::bad_name);
}

TEST(CreateEmptyFile, NoInodeLeftIsAFullDirectory) {
  ScratchDirectory scratch;
  ::mkdir("small", 0755);
  // The mount lives in the child's own mount namespace and goes away with it. With 65536 bytes of
  // room, it is the inodes that run out: FIRST takes the second one and SECOND finds none. Exit
  // codes 1 and 2 tell which create went wrong.
  const int result = run_in_child([] {
    // The root directory takes one of the two inodes.
    if (!testing::mount_small_file_system("small", 2, 65536)) return testing::child_cannot_set_up;
    if (create_empty_file("small/FIRST") != FileCondition::ok) return 1;
    return create_empty_file("small/SECOND") == FileCondition::directory_full ? 0 : 2;
  });
  if (result == testing::child_cannot_set_up) GTEST_SKIP() << "cannot mount a small file system";
  EXPECT_EQ(result, 0);
}

TEST(ReadBytes, FillsTheBufferOrStopsAtTheEnd) {
  ScratchDirectory scratch;
  write_file("FILE", "0123456789");
  const auto opened = open_file("FILE", OpenMode::read_only);
  ASSERT_EQ(opened.condition, FileCondition::ok);
  // Reading four bytes leaves the offset at 4, which the last read of this test relies on.
  std::array<std::uint8_t, 4> first{};
  auto moved = read_bytes(opened.handle, first);
  EXPECT_EQ(moved.bytes, 4u);
  EXPECT_EQ(moved.condition, FileCondition::ok);
  // The buffer is larger than what is left: from position 7 of 10 bytes only "789" remains, so 3
  // bytes with ok signal the end of the file.
  std::array<std::uint8_t, 8> rest{};
  moved = read_at(opened.handle, 7, rest);
  EXPECT_EQ(moved.bytes, 3u);
  EXPECT_EQ(moved.condition, FileCondition::ok);
  EXPECT_EQ(std::string(rest.begin(), rest.begin() + 3), "789");
  // The offset stays where reading left it.
  std::array<std::uint8_t, 2> next{};
  moved = read_bytes(opened.handle, next);
  EXPECT_EQ(std::string(next.begin(), next.end()), "45");
  EXPECT_EQ(file_size(opened.handle).size, 10);
  close_handle(opened.handle);
}

TEST(ReadBytes, ADirectoryHandleGivesAnError) {
  ScratchDirectory scratch;
  // Opened with the system call directly, because open_file refuses directories. Reading such a
  // descriptor fails with EISDIR, which maps to access_denied.
  const int handle = ::open(".", O_RDONLY | O_CLOEXEC);
  std::array<std::uint8_t, 7> header{};
  const auto moved = read_bytes(handle, header);
  EXPECT_EQ(moved.bytes, 0u);
  EXPECT_EQ(moved.condition, FileCondition::access_denied);
  close_handle(handle);
}

TEST(WriteBytes, AFullDeviceStoresNothing) {
  // Each write to /dev/full fails with ENOSPC, so the very first one stops the transfer and the
  // count stays 0.
  const auto opened = open_file("/dev/full", OpenMode::write_only);
  if (opened.condition != FileCondition::ok) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::uint8_t> bytes(512, 'x');
  const auto moved = write_bytes(opened.handle, bytes);
  EXPECT_EQ(moved.bytes, 0u);
  EXPECT_EQ(moved.condition, FileCondition::no_space);
  close_handle(opened.handle);
}

TEST(WriteBytes, TheFileSizeLimitShortensTheWrite) {
  ScratchDirectory scratch;
  write_file("FILE", "");
  // A write past the size limit raises SIGXFSZ, which by default kills the process. Ignoring it
  // lets the write fail with EFBIG instead. Limit and signal setting both stay in the child.
  const int result = run_in_child([] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return testing::child_cannot_set_up;
    const auto opened = open_file("FILE", OpenMode::read_write);
    if (::lseek(opened.handle, 60, SEEK_SET) != 60) return 1;
    const std::vector<std::uint8_t> bytes(512, 'x');
    // From offset 60 only 40 bytes fit below the limit of 100. The first write is cut to 40, and
    // the continued one moves nothing and fails with EFBIG, so both the count and no_space must be
    // reported.
    const auto moved = write_bytes(opened.handle, bytes);
    close_handle(opened.handle);
    return moved.bytes == 40 && moved.condition == FileCondition::no_space ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  // The 60 bytes skipped by the seek were never written; such a gap reads back as zeros.
  EXPECT_EQ(read_file("FILE"), std::string(60, '\0') + std::string(40, 'x'));
}

TEST(WriteBytes, AFullFileSystemStoresWhatFits) {
  ScratchDirectory scratch;
  ::mkdir("small", 0755);
  const int result = run_in_child([] {
    if (!testing::mount_small_file_system("small", 16, 8192)) return testing::child_cannot_set_up;
    if (create_empty_file("small/FILE") != FileCondition::ok) return 1;
    const auto opened = open_file("small/FILE", OpenMode::read_write);
    const std::vector<std::uint8_t> bytes(20000, 'x');
    const auto moved = write_bytes(opened.handle, bytes);
    close_handle(opened.handle);
    // Only a short count is asked for, not an exact one, because tmpfs hands out its room in whole
    // pages.
    return moved.bytes < bytes.size() && moved.condition == FileCondition::no_space ? 0 : 2;
  });
  if (result == testing::child_cannot_set_up) GTEST_SKIP() << "cannot mount a small file system";
  EXPECT_EQ(result, 0);
}

// True once a read would not block, false on a timeout or when poll itself fails. The lock tests
// keep the pipe's write end open in the parent, so a child that dies without reporting shows up as
// a timeout, not as a hang-up.
bool readable_within(int handle, int milliseconds) {
  pollfd watched{handle, POLLIN, 0};
  return ::poll(&watched, 1, milliseconds) == 1;
}

// The wait for a held lock blocks in the call and is cut short by a timer
// signal. A moment already past fires that signal before the call has
// blocked; the wait must still come back, not stay blocked until the
// holder lets go. So must it when the program's starter ignored SIGALRM
// (an ignored signal cuts no call short).
TEST(LockWholeFile, AWaitUntilAMomentPastComesBackWhileTheLockIsHeld) {
  for (const bool alarm_ignored_at_start : {false, true}) {
    SCOPED_TRACE(alarm_ignored_at_start ? "SIGALRM ignored at the start" : "SIGALRM as usual");
    ScratchDirectory scratch;
    write_file("FILE", "");
    const auto opened = open_file("FILE", OpenMode::read_write);
    // The parent holds the lock for the whole round. A forked child does not inherit it, so the
    // child really contends for it.
    ASSERT_EQ(try_lock_whole_file(opened.handle), FileCondition::ok);
    int report_pipe[2];
    ASSERT_EQ(::pipe(report_pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      // An ignored signal stays ignored across fork and exec. Setting it before the handlers are
      // installed imitates a program started that way.
      if (alarm_ignored_at_start) ::signal(SIGALRM, SIG_IGN);
      install_signal_handlers();  // the timer's signal is the program's, as in a run
      const auto own = open_file("FILE", OpenMode::read_write);
      char report = 'I';
      // Whether the signal lands before or after the call blocks is a matter of timing, so the
      // wait is tried 20 times. The report stays 'I' only if each try ended as interrupted; one
      // that stays blocked sends no report at all.
      for (int attempt = 0; attempt < 20 && report == 'I'; ++attempt) {
        const auto past = std::chrono::steady_clock::now() - std::chrono::milliseconds(1);
        if (wait_for_whole_file_lock(own.handle, past, false) != FileCondition::interrupted) report = 'F';
      }
      ::_exit(::write(report_pipe[1], &report, 1) == 1 ? 0 : 1);
    }
    char report = 0;
    const bool came_back = readable_within(report_pipe[0], 5000);
    // A child stuck in its wait would also block the waitpid below, so it is killed first. The
    // expectation after it does not end the test, which lets the clean-up run.
    if (!came_back) ::kill(child, SIGKILL);
    EXPECT_TRUE(came_back) << "the wait stayed blocked on the held lock";
    if (came_back) {
      EXPECT_EQ(::read(report_pipe[0], &report, 1), 1);
      EXPECT_EQ(report, 'I');
    }
    ::waitpid(child, nullptr, 0);
    for (const int fd : report_pipe) ::close(fd);
    close_handle(opened.handle);
  }
}

TEST(LockWholeFile, ASecondProcessFindsItHeldUntilItIsReleased) {
  ScratchDirectory scratch;
  write_file("FILE", "");
  const auto opened = open_file("FILE", OpenMode::read_write);
  ASSERT_EQ(try_lock_whole_file(opened.handle), FileCondition::ok);
  // One pipe carries the child's findings, the other the parent's go-ahead. Without the second,
  // the child could try again before the lock was released.
  int report_pipe[2], release_pipe[2];
  ASSERT_EQ(::pipe(report_pipe), 0);
  ASSERT_EQ(::pipe(release_pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const auto own = open_file("FILE", OpenMode::read_write);
    // 'C' stands for the expected conflict, 'L' further down for the lock obtained, and 'F' for
    // anything else in either place.
    const char first = try_lock_whole_file(own.handle) == FileCondition::lock_conflict ? 'C' : 'F';
    char released = 0;
    const bool waited = ::write(report_pipe[1], &first, 1) == 1 && ::read(release_pipe[0], &released, 1) == 1;
    const char second = try_lock_whole_file(own.handle) == FileCondition::ok ? 'L' : 'F';
    ::_exit(waited && ::write(report_pipe[1], &second, 1) == 1 ? 0 : 1);
  }
  char report = 0;
  ASSERT_TRUE(readable_within(report_pipe[0], 10000));
  EXPECT_EQ(::read(report_pipe[0], &report, 1), 1);
  EXPECT_EQ(report, 'C') << "the child got the lock while it was held";
  // The release must come before the byte on release_pipe, since the child tries again as soon as
  // it has read it.
  EXPECT_EQ(unlock_whole_file(opened.handle), FileCondition::ok);
  EXPECT_EQ(::write(release_pipe[1], "r", 1), 1);
  ASSERT_TRUE(readable_within(report_pipe[0], 10000));
  EXPECT_EQ(::read(report_pipe[0], &report, 1), 1);
  EXPECT_EQ(report, 'L');
  ::waitpid(child, nullptr, 0);
  for (const int fd : {report_pipe[0], report_pipe[1], release_pipe[0], release_pipe[1]}) ::close(fd);
  close_handle(opened.handle);
}

TEST(IdentityOf, NamesAndHandlesOfOneFileAgree) {
  ScratchDirectory scratch;
  write_file("FILE", "");
  write_file("OTHER", "");
  ::link("FILE", "LINKED");
  const auto opened = open_file("FILE", OpenMode::read_only);
  // Two empty results compare equal, so the file must first be shown to have an identity;
  // otherwise the comparisons below could pass with nothing found.
  ASSERT_TRUE(identity_of("FILE").has_value());
  // A hard link is a second name for the same inode, so device and inode agree although the names
  // differ.
  EXPECT_EQ(identity_of("FILE"), identity_of("LINKED"));
  EXPECT_EQ(identity_of("FILE"), identity_of(opened.handle));
  EXPECT_NE(identity_of("FILE"), identity_of("OTHER"));
  EXPECT_FALSE(identity_of("MISSING").has_value());
  close_handle(opened.handle);
}

}  // namespace
}  // namespace qevnet::platform
