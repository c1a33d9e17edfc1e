// How qevnet-form reads its input and replaces its output, tried as a
// hostile user would: racing runs, every kind of thing at the output's name,
// inputs far too large, file size limits, a full disk, long names and stale
// temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "formtool/form_image_file.h"
#include "formtool/form_source.h"
#include "formtool/form_source_test_support.h"
#include "formtool/form_tool_test_support.h"
#include "formtool/whole_file.h"
#include "platform/file_system.h"

namespace qevnet::formtool {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using platform::testing::become_unprivileged;
using platform::testing::child_cannot_set_up;
using platform::testing::mount_small_file_system;

struct ChildRun {
  int status = -1;  // the tool's exit status; 128 + the signal when one ended it
  std::string out;
  std::string err;
};

std::string read_all(int handle) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(handle, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// Runs the tool in a child process after `set_up` (limits, identity,
// mounts), so that the test process keeps its own. `set_up` returns false
// when the machine does not allow it; the status is then
// child_cannot_set_up.
ChildRun run_in_child(const std::function<bool()>& set_up, const std::vector<std::string>& arguments) {
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    if (!set_up()) ::_exit(child_cannot_set_up);
    std::ostringstream out, err;
    const int status = run_form_tool(arguments, out, err);
    const std::string out_text = out.str(), err_text = err.str();
    (void)!::write(out_pipe[1], out_text.data(), out_text.size());
    (void)!::write(err_pipe[1], err_text.data(), err_text.size());
    ::_exit(status);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ChildRun run;
  run.out = read_all(out_pipe[0]);
  run.err = read_all(err_pipe[0]);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

mode_t permissions_of(const std::string& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

bool is_temporary_name(const std::string& name) { return name.find(".tmp") != std::string::npos; }

class FormToolOutput : public FormToolTest {
 protected:
  void SetUp() override {
    FormToolTest::SetUp();
    std::mt19937 random(99);
    cells_ = random_cells(random);
    image_ = encode_form_image(cells_);
    store("form.txt", write_form_source(cells_));
  }

  ScreenCells cells_;
  std::string image_;
};

// Each sync the replacement asks for, as the file system stood at that moment.
struct SyncSeen {
  bool directory = false;
  std::string name;           // what the synced descriptor names
  std::string synced_bytes;   // a file's content
  std::string output_bytes;   // what the output's name held then
};
std::vector<SyncSeen> syncs_seen;
std::string watched_output;

std::string content_of(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int watched_sync(int handle) {
  SyncSeen seen;
  struct stat status {};
  ::fstat(handle, &status);
  seen.directory = S_ISDIR(status.st_mode);
  std::error_code error;
  seen.name = fs::read_symlink("/proc/self/fd/" + std::to_string(handle), error).string();
  if (!seen.directory) seen.synced_bytes = content_of(seen.name);  // opened for writing only
  seen.output_bytes = content_of(watched_output);
  syncs_seen.push_back(seen);
  return ::fsync(handle);
}

// A crash must find the old form or the new one, never an empty or a lost
// one: the new bytes reach the disk before the rename makes them the form,
// and the directory after it, so that the rename itself lasts.
TEST_F(FormToolOutput, SyncsTheNewFileBeforeTheRenameAndTheDirectoryAfter) {
  store("QEVNET.DAT", "old form");
  syncs_seen.clear();
  watched_output = path("QEVNET.DAT");
  const auto previous = platform::replace_sync_call(watched_sync);
  const int status = run({"build", path("form.txt"), path("QEVNET.DAT")});
  platform::replace_sync_call(previous);
  ASSERT_EQ(status, exit_success) << err_.str();
  ASSERT_EQ(syncs_seen.size(), 2u);
  const SyncSeen& file = syncs_seen[0];
  EXPECT_FALSE(file.directory);
  EXPECT_TRUE(is_temporary_name(fs::path(file.name).filename().string())) << file.name;
  EXPECT_EQ(fs::path(file.name).parent_path(), fs::canonical(directory_));
  EXPECT_TRUE(file.synced_bytes == image_) << "the temporary file was synced before it was complete";
  EXPECT_EQ(file.output_bytes, "old form") << "synced after the rename";
  const SyncSeen& directory = syncs_seen[1];
  EXPECT_TRUE(directory.directory);
  EXPECT_EQ(fs::path(directory.name), fs::canonical(directory_));
  EXPECT_TRUE(directory.output_bytes == image_) << "the directory was synced before the rename";
  EXPECT_TRUE(contents("QEVNET.DAT") == image_);
}

// Item by item, what a rename must not lose and what it must not replace.
TEST_F(FormToolOutput, EveryKindOfOutputIsReplacedSoundlyOrRefused) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> set_up;  // in a directory of the case's own
    const char* output;                                   // within it
    int status;
    std::string message_part;  // on standard error, or standard output for a success
    std::function<void(const std::string& dir)> check;
  };
  auto make_file = [](const std::string& path, const std::string& bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
  };
  const std::string image = image_;
  const Case cases[] = {
      {"a new name", [](const std::string&) {}, "OUT.DAT", exit_success, "wrote",
       [&](const std::string& dir) {
         EXPECT_EQ(permissions_of(dir + "/OUT.DAT"), 0666 & ~current_umask());
       }},
      {"a private form keeps its mode", [&](const std::string& dir) { make_file(dir + "/OUT.DAT", "old", 0600); },
       "OUT.DAT", exit_success, "wrote", [](const std::string& dir) { EXPECT_EQ(permissions_of(dir + "/OUT.DAT"), 0600u); }},
      {"unusual permission bits are kept", [&](const std::string& dir) { make_file(dir + "/OUT.DAT", "old", 0461); },
       "OUT.DAT", exit_success, "wrote", [](const std::string& dir) { EXPECT_EQ(permissions_of(dir + "/OUT.DAT"), 0461u); }},
      {"another owner's file keeps its owner",
       [&](const std::string& dir) {
         make_file(dir + "/OUT.DAT", "old", 0640);
         if (root) {
           ASSERT_EQ(::chown((dir + "/OUT.DAT").c_str(), 1234, 5678), 0);
         }
       },
       "OUT.DAT", exit_success, "wrote",
       [&](const std::string& dir) {
         struct stat status {};
         ASSERT_EQ(::stat((dir + "/OUT.DAT").c_str(), &status), 0);
         if (root) {
           EXPECT_EQ(status.st_uid, 1234u);
           EXPECT_EQ(status.st_gid, 5678u);
         }
         EXPECT_EQ(status.st_mode & 07777, 0640u);
       }},
      {"a symbolic link: its target is replaced, the link stays",
       [&](const std::string& dir) {
         make_file(dir + "/target.DAT", "old", 0604);
         fs::create_symlink("target.DAT", dir + "/link.DAT");
       },
       "link.DAT", exit_success, "wrote '%/link.DAT' (a symbolic link to '%/target.DAT')",
       [&](const std::string& dir) {
         EXPECT_TRUE(fs::is_symlink(dir + "/link.DAT"));
         EXPECT_EQ(fs::read_symlink(dir + "/link.DAT"), "target.DAT");
         EXPECT_EQ(permissions_of(dir + "/target.DAT"), 0604u);
       }},
      {"a chain of relative links into another directory",
       [&](const std::string& dir) {
         fs::create_directory(dir + "/sub");
         make_file(dir + "/sub/end.DAT", "old", 0644);
         fs::create_symlink("end.DAT", dir + "/sub/middle.DAT");
         fs::create_symlink("sub/middle.DAT", dir + "/start.DAT");
       },
       "start.DAT", exit_success, "(a symbolic link to '%/sub/end.DAT')",
       [&](const std::string& dir) {
         EXPECT_TRUE(fs::is_symlink(dir + "/start.DAT"));
         EXPECT_TRUE(fs::is_symlink(dir + "/sub/middle.DAT"));
         EXPECT_EQ(platform::testing::read_file(dir + "/sub/end.DAT"), image);
       }},
      {"a link to a file not there yet", [](const std::string& dir) { fs::create_symlink("made.DAT", dir + "/link.DAT"); },
       "link.DAT", exit_success, "wrote",
       [&](const std::string& dir) {
         EXPECT_TRUE(fs::is_symlink(dir + "/link.DAT"));
         EXPECT_EQ(platform::testing::read_file(dir + "/made.DAT"), image);
       }},
      {"links in a loop",
       [](const std::string& dir) {
         fs::create_symlink("b", dir + "/a");
         fs::create_symlink("a", dir + "/b");
       },
       "a", exit_failure, "cannot write '%/a': too many levels of symbolic links",
       [](const std::string& dir) { EXPECT_TRUE(fs::is_symlink(dir + "/a")); }},
      {"a second hard link",
       [&](const std::string& dir) {
         make_file(dir + "/OUT.DAT", "old", 0644);
         fs::create_hard_link(dir + "/OUT.DAT", dir + "/other.DAT");
       },
       "OUT.DAT", exit_failure, "'%/OUT.DAT' has 1 other hard link, which would keep the old content",
       [](const std::string& dir) {
         EXPECT_EQ(fs::hard_link_count(dir + "/OUT.DAT"), 2u);
         EXPECT_EQ(platform::testing::read_file(dir + "/other.DAT"), "old");
       }},
      {"a FIFO", [](const std::string& dir) { ASSERT_EQ(::mkfifo((dir + "/OUT.DAT").c_str(), 0644), 0); }, "OUT.DAT",
       exit_failure, "'%/OUT.DAT' is a FIFO (named pipe), not a regular file: nothing was written",
       [](const std::string& dir) { EXPECT_TRUE(fs::is_fifo(dir + "/OUT.DAT")); }},
      {"a device, through a link", [](const std::string& dir) { fs::create_symlink("/dev/null", dir + "/OUT.DAT"); },
       "OUT.DAT", exit_failure, "(a symbolic link to '/dev/null') is a character device, not a regular file",
       [](const std::string&) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
      {"a socket",
       [](const std::string& dir) {
         const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = dir + "/OUT.DAT";
         ASSERT_LT(path.size(), sizeof address.sun_path);
         std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
         ASSERT_EQ(::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(handle);
       },
       "OUT.DAT", exit_failure, "is a socket, not a regular file",
       [](const std::string& dir) { EXPECT_TRUE(fs::is_socket(dir + "/OUT.DAT")); }},
      {"a directory", [](const std::string& dir) { fs::create_directory(dir + "/OUT.DAT"); }, "OUT.DAT", exit_failure,
       "'%/OUT.DAT' is a directory, not a regular file",
       [](const std::string& dir) { EXPECT_TRUE(fs::is_directory(dir + "/OUT.DAT")); }},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = path("case" + std::to_string(++number));
    fs::create_directory(dir);
    c.set_up(dir);
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(dir)) before.push_back(entry.path().filename().string());
    EXPECT_EQ(run({"build", path("form.txt"), dir + "/" + c.output}), c.status);
    std::string expected = c.message_part;
    for (std::size_t at; (at = expected.find('%')) != std::string::npos;) expected.replace(at, 1, dir);
    const std::string& said = c.status == exit_success ? out_.str() : err_.str();
    EXPECT_NE(said.find(expected), std::string::npos) << said;
    if (c.status == exit_success) {
      EXPECT_EQ(err_.str(), "");
      const std::string written = fs::canonical(dir + "/" + c.output).string();
      EXPECT_EQ(platform::testing::read_file(written), image);
    }
    c.check(dir);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      EXPECT_FALSE(is_temporary_name(entry.path().filename().string())) << entry.path();
    }
  }
}

// Only a privileged user may give a file away; anyone else who may replace
// another's file gets it as their own, and hears of it.
TEST_F(FormToolOutput, SaysSoWhenTheOwnerCannotBeKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner";
  const std::string dir = path("shared");
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0777);
  ::chmod(directory_.c_str(), 0755);
  ::chmod(path("form.txt").c_str(), 0644);
  store("shared/OUT.DAT", "root's");
  ::chmod(path("shared/OUT.DAT").c_str(), 0664);
  const auto run = run_in_child(become_unprivileged, {"build", path("form.txt"), dir + "/OUT.DAT"});
  if (run.status == child_cannot_set_up) GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_EQ(run.status, exit_success) << run.err;
  EXPECT_EQ(run.err, "qevnet-form: note: '" + dir +
                         "/OUT.DAT' now belongs to you: only a privileged user can give a new file its old "
                         "owner and group\n");
  struct stat status {};
  ASSERT_EQ(::stat((dir + "/OUT.DAT").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
  EXPECT_EQ(contents("shared/OUT.DAT"), image_);
}

// Two runs that write the same output at the same moment: whichever renames
// last wins, and the file is always one whole image, never a mix.
TEST_F(FormToolOutput, RacingRunsNeverMixTheirOutputs) {
  std::mt19937 random(4242);
  const ScreenCells cells[2] = {random_cells(random), random_cells(random)};
  const std::string images[2] = {encode_form_image(cells[0]), encode_form_image(cells[1])};
  store("one.txt", write_form_source(cells[0]));
  store("two.txt", write_form_source(cells[1]));
  const std::string sources[2] = {path("one.txt"), path("two.txt")};
  int wins[2] = {0, 0};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
      children[i] = ::fork();
      if (children[i] == 0) {
        ::close(start[1]);
        char go;
        (void)!::read(start[0], &go, 1);  // both start together
        std::ostringstream out, err;
        ::_exit(run_form_tool({"build", sources[i], path("OUT.DAT")}, out, err));
      }
    }
    ::close(start[0]);
    (void)!::write(start[1], "gg", 2);
    ::close(start[1]);
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exit_success);
    }
    const std::string result = contents("OUT.DAT");
    const bool first = result == images[0], second = result == images[1];
    ASSERT_TRUE(first || second) << "a mixed file of " << result.size() << " bytes";
    ++wins[first ? 0 : 1];
    ASSERT_EQ(names(), (std::vector<std::string>{"OUT.DAT", "form.txt", "one.txt", "two.txt"}));
  }
  std::cout << "runs won by the first source: " << wins[0] << ", by the second: " << wins[1] << "\n";
}

TEST_F(FormToolOutput, InputsAreReadOnlyUpToTheirLimit) {
  struct Case {
    const char* name;
    std::function<std::string()> input;  // the name to read
    std::size_t limit;
    bool read;
  };
  auto fifo_with = [this](const std::string& bytes) {
    return [this, bytes] {
      const std::string fifo = path("fifo");
      fs::remove(fifo);
      ::mkfifo(fifo.c_str(), 0600);
      if (::fork() == 0) {
        const int handle = ::open(fifo.c_str(), O_WRONLY);
        (void)!::write(handle, bytes.data(), bytes.size());
        ::_exit(0);
      }
      return fifo;
    };
  };
  auto file_with = [this](const std::string& bytes) {
    return [this, bytes] {
      store("file", bytes);
      return path("file");
    };
  };
  const Case cases[] = {
      {"file at the limit", file_with("0123456789"), 10, true},
      {"file one byte over", file_with("0123456789A"), 10, false},
      {"empty file", file_with(""), 0, true},
      {"pipe at the limit", fifo_with("0123456789"), 10, true},
      {"pipe one byte over", fifo_with("0123456789A"), 10, false},
      {"endless device", [] { return std::string("/dev/zero"); }, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.input();
    const InputFile input = read_input_file(name, c.limit, "form thing");
    EXPECT_EQ(input.bytes.has_value(), c.read);
    if (!c.read) {
      EXPECT_EQ(input.error, "'" + name + "' has more than " + std::to_string(c.limit) +
                                 " bytes, more than any form thing can have");
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
  while (::waitpid(-1, nullptr, 0) > 0) {
  }
}

// Sources and images far larger than a form can be are refused with a
// message, before they are taken into memory; at the limit they are read.
TEST_F(FormToolOutput, RefusesInputsFarLargerThanAFormAtOnce) {
  const std::string source = write_form_source(cells_);
  const std::string padding_line = "# " + std::string(97, '=') + "\n";
  std::string padded = source;
  while (padded.size() + padding_line.size() + 2 <= largest_form_source) padded += padding_line;
  padded += "#" + std::string(largest_form_source - padded.size() - 2, ' ') + "\n";
  ASSERT_EQ(padded.size(), largest_form_source);
  store("at-limit.txt", padded);
  store("over-limit.txt", padded + "\n");
  std::string largest_image("\xFD\x00\xB8\x00\x00\xFF\xFF", 7);
  largest_image += std::string(0xFFFF, 'x');
  store("at-limit.DAT", largest_image);
  store("over-limit.DAT", largest_image + "x");
  {
    const int handle = ::open(path("huge").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::ftruncate(handle, off_t{1} << 30), 0);  // 1 GiB, sparse: costs nothing to make
    ::close(handle);
  }
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err_part;
  };
  const Case cases[] = {
      {{"build", path("at-limit.txt"), path("a.DAT")}, exit_success, ""},
      {{"build", path("over-limit.txt"), path("b.DAT")}, exit_failure,
       "over-limit.txt' has more than 1048576 bytes, more than any form source can have"},
      {{"build", "/dev/zero", path("c.DAT")}, exit_failure, "'/dev/zero' has more than 1048576 bytes"},
      {{"build", path("huge"), path("d.DAT")}, exit_failure, "huge' has more than 1048576 bytes"},
      {{"extract", path("at-limit.DAT"), path("a.txt")}, exit_success, "61535 data bytes lie outside the screen"},
      {{"extract", path("over-limit.DAT"), path("b.txt")}, exit_failure,
       "over-limit.DAT' has more than 65542 bytes, more than any form image can have"},
      {{"extract", "/dev/zero", path("c.txt")}, exit_failure, "'/dev/zero' has more than 65542 bytes"},
      {{"extract", path("huge"), path("d.txt")}, exit_failure, "huge' has more than 65542 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    EXPECT_EQ(run(c.arguments), c.status);
    EXPECT_NE(err_.str().find(c.err_part), std::string::npos) << err_.str();
    EXPECT_EQ(fs::exists(c.arguments[2]), c.status == exit_success);
  }
  EXPECT_EQ(contents("a.DAT"), image_);
}

// A write that fails says which output and why, in the system's words;
// it names no temporary file, leaves none behind, and leaves the output as
// it was.
TEST_F(FormToolOutput, FailedWritesNameTheOutputAndTheReason) {
  const std::string long_name(256, 'n');
  struct Case {
    const char* name;
    std::function<bool()> set_up;  // in the child
    std::string output;
    std::string message;
  };
  const std::string small = path("small");
  fs::create_directory(small);
  const Case cases[] = {
      {"file size limit",
       [] {
         const rlimit limit{1000, 1000};  // SIGXFSZ keeps its default: it must not end the run
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
       },
       path("OUT.DAT"), "qevnet-form: cannot write '" + path("OUT.DAT") + "': file too large\n"},
      {"full disk",
       [&] {
         if (!mount_small_file_system(small, 16, 4096)) return false;
         std::ofstream(small + "/filler", std::ios::binary) << std::string(4096, 'f');
         std::ofstream(small + "/OUT.DAT", std::ios::binary) << "";
         return true;
       },
       small + "/OUT.DAT", "qevnet-form: cannot write '" + small + "/OUT.DAT': no space left on device\n"},
      {"name past 255 bytes", [] { return true; }, path(long_name),
       "qevnet-form: cannot write '" + path(long_name) + "': file name too long\n"},
  };
  store("OUT.DAT", "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = run_in_child(c.set_up, {"build", path("form.txt"), c.output});
    if (run.status == child_cannot_set_up) {
      std::cout << "skipped (the machine does not allow it): " << c.name << "\n";
      continue;
    }
    EXPECT_EQ(run.status, exit_failure);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
    for (const auto& name : names()) EXPECT_FALSE(is_temporary_name(name)) << name;
  }
  EXPECT_EQ(contents("OUT.DAT"), "old");
}

// The temporary name is built from the output's: it is cut short where the
// output's name leaves no room for it within 255 bytes, at a character
// boundary.
TEST_F(FormToolOutput, NamesUpTo255BytesAreWritten) {
  const std::string two_byte = "\xC3\xA9";  // e with acute accent
  std::string cut_in_a_character = std::string(240, 'a');
  for (int i = 0; i < 7; ++i) cut_in_a_character += two_byte;  // 254 bytes
  const std::vector<std::string> outputs = {std::string(242, 'b'), std::string(243, 'c'), std::string(255, 'd'),
                                            cut_in_a_character};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.size());
    for (int time = 0; time < 2; ++time) {  // a new file, then a replacement
      EXPECT_EQ(run({"build", path("form.txt"), path(output)}), exit_success) << err_.str();
      EXPECT_EQ(contents(output), image_);
    }
  }
  for (const auto& name : names()) EXPECT_FALSE(is_temporary_name(name)) << name;
}

// Runs killed with SIGKILL or by a crash leave their temporary files; those
// (and files that only look like them) never stand in the way of a run and
// are not touched by it.
TEST_F(FormToolOutput, StaleTemporaryFilesNeverBlockARun) {
  std::vector<std::string> stale;
  for (int i = 0; i < 120; ++i) stale.push_back("OUT.DAT.tmp" + std::to_string(i));
  for (const char* hex : {"00000000", "ffffffff", "12345678", "deadbeef"}) stale.push_back(std::string("OUT.DAT.tmp-") + hex);
  for (const auto& name : stale) store(name, "stale " + name);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(run({"build", path("form.txt"), path("OUT.DAT")}), exit_success) << err_.str();
    EXPECT_EQ(contents("OUT.DAT"), image_);
  }
  for (const auto& name : stale) EXPECT_EQ(contents(name), "stale " + name);
  EXPECT_EQ(names().size(), stale.size() + 2);
}

}  // namespace
}  // namespace qevnet::formtool
