// The run log of the real program: one line when a run starts and one when
// it ends, for every way a run ends, naming how many records it wrote and
// where they start in which file; read back by qevnet-apps.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/drop_file_text.h"
#include "tests/support/form_cells.h"
#include "tests/support/process.h"
#include "tests/support/pty_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_test.h"
#include "tests/support/tmux_terminal.h"

namespace qevnet::tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string identity_of(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return "none";
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

const std::string timestamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)";

// `text` as a regular expression that matches just it.
std::string literal(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([\\"\[\]()|.*+?^$])"), "\\$&");
}

// A piped run to its end: its process id and exit status.
std::pair<pid_t, int> piped_run(const fs::path& dir, const std::vector<std::string>& arguments,
                                const std::string& input) {
  write_file(dir / "input", input);
  ChildSpec program;
  program.argv = {qevnet_binary().string()};
  program.argv.insert(program.argv.end(), arguments.begin(), arguments.end());
  program.environment = program_environment();
  program.working_directory = dir;
  program.stdin_file = dir / "input";
  program.stdout_file = dir / "stdout";
  program.stderr_file = dir / "stderr";
  const pid_t pid = spawn_child(program);
  return {pid, wait_child(pid, 20s).value_or(-1)};
}

// A run on a terminal that gets one answer, then what `end` does to it.
pid_t terminal_run(const fs::path& dir, const std::vector<std::string>& arguments,
                   const std::function<void(PtyProgram&)>& end) {
  std::vector<std::string> argv = {qevnet_binary().string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  PtyProgram program(argv, program_environment(), dir, dir / "stderr");
  EXPECT_TRUE(program.read_until("\x1b[4;10H", 5s)) << "no first field";
  program.type("one\r");
  EXPECT_TRUE(program.read_until("\x1b[6;10H", 5s)) << "no second field";
  end(program);
  EXPECT_EQ(program.wait_for_exit(10s), 0);
  return program.pid();
}

void write_door_sys(const fs::path& dir, int seconds_left) {
  // The node on line 4, the caller's real name on line 10.
  write_file(dir / "DOOR.SYS", door_sys_text({{1, "COM0:"}, {4, "3"}, {10, "Ada \"Lovelace\""},
                                              {18, std::to_string(seconds_left)}, {20, "GR"}, {21, "25"}},
                                             "0"));
}

// Every way a run ends, each with the end line it must leave; the start
// line comes first, with the same process id.
TEST(RunLog, EveryEndLeavesItsLine) {
  struct Case {
    const char* name;
    std::string old_file;  // QEVNET.APP before the run
    std::function<pid_t(const fs::path&)> run;
    std::string caller;  // what both lines say of the caller
    std::string end;     // the end line between "end " and " records="
    int records;
    long offset;
  };
  const std::string end_marked = std::string(99, 'x') + "\x1A";  // an older tool's file: the records go over the mark
  const Case cases[] = {
      {"completed", end_marked,
       [](const fs::path& dir) {
         return piped_run(dir, {"--log", "run.log"}, "1\r2\r3\r4\r5\r6\r7\r8\r9\r").first;
       },
       "", "reason=completed", 9, 99},
      {"break", "",
       [](const fs::path& dir) { return piped_run(dir, {"--log", "run.log"}, "a\rb\r\x03").first; }, "",
       "reason=break", 2, 0},
      {"error", "\"earlier\"\r\n",
       [](const fs::path& dir) { return piped_run(dir, {"--log", "run.log"}, "a\rb\rc\r").first; }, "",
       "reason=error error=62 cause=\"Input past end of file\"", 3, 11},
      {"hang-up", "",
       [](const fs::path& dir) {
         return terminal_run(dir, {"--log", "run.log"}, [](PtyProgram& p) { ::kill(p.pid(), SIGHUP); });
       },
       "", "reason=hang-up", 1, 0},
      {"signal", "",
       [](const fs::path& dir) {
         return terminal_run(dir, {"--log", "run.log"}, [](PtyProgram& p) { ::kill(p.pid(), SIGTERM); });
       },
       "", "reason=signal signal=TERM", 1, 0},
      {"idle", "",
       [](const fs::path& dir) { return terminal_run(dir, {"--log", "run.log", "--idle", "0.02"}, [](PtyProgram&) {}); },
       "", "reason=idle", 1, 0},
      {"time left", "",
       [](const fs::path& dir) {
         write_door_sys(dir, 4);
         return terminal_run(dir, {"--door", (dir / "DOOR.SYS").string(), "--log", "run.log"}, [](PtyProgram&) {});
       },
       " node=3 name=\"Ada \\\"Lovelace\\\"\" remote=no", "reason=time-left", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    if (!c.old_file.empty()) write_file(dir / "QEVNET.APP", c.old_file);
    const pid_t pid = c.run(dir.path());
    const std::string tag = " qevnet\\[" + std::to_string(pid) + "\\] ";
    const std::string caller = literal(c.caller);
    const std::regex expected(timestamp + tag + "start" + caller + "\n" + timestamp + tag + "end " + literal(c.end) +
                              " records=" + std::to_string(c.records) + " offset=" + std::to_string(c.offset) +
                              " file=" + identity_of(dir / "QEVNET.APP") + caller + "\n");
    const std::string log = read_file(dir / "run.log");
    // The error's own line may stand between them; the run's two lines are what counts.
    std::string run_lines;
    for (std::size_t at = 0; at < log.size();) {
      const auto end = log.find('\n', at);
      const std::string line = log.substr(at, end - at + 1);
      if (line.rfind("qevnet: ", 0) != 0) run_lines += line;
      at = end == std::string::npos ? log.size() : end + 1;
    }
    EXPECT_TRUE(std::regex_match(run_lines, expected)) << log;
    EXPECT_EQ(read_file(dir / "stderr").find("qevnet["), std::string::npos) << "the lines went to the log only";
  }
}

// The loop a sysop closes: runs that end in different ways write their
// records and their log lines, and qevnet-apps gives each run its own.
TEST(RunLog, QevnetAppsSplitsWhatTheRunsWrote) {
  TempDir dir;
  fs::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  struct Run {
    std::string keys;
    std::string reason;
    std::vector<std::string> answers;
  };
  const Run runs[] = {
      {"a1\ra2\ra3\ra4\ra5\ra6\ra7\ra8\ra9\r", "completed", {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}},
      {"b1\rb2\r\x03", "break", {"b1", "b2"}},
      {"c1\rc2\rc3\r", "error", {"c1", "c2", "c3"}},
      {"d1\rd2\rd3\rd4\rd5\rd6\rd7\rd8\rd9\r", "completed", {"d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9"}},
  };
  for (const Run& run : runs) EXPECT_EQ(piped_run(dir.path(), {"--log", "run.log"}, run.keys).second, 0);
  ChildSpec apps;
  apps.argv = {QEVNET_APPS_BINARY, "--csv", "--log", "run.log"};
  apps.environment = program_environment();
  apps.working_directory = dir.path();
  apps.stdout_file = dir / "apps.csv";
  apps.stderr_file = dir / "apps.err";
  ASSERT_EQ(wait_child(spawn_child(apps), 20s), 0) << read_file(dir / "apps.err");
  EXPECT_EQ(read_file(dir / "apps.err"), "");
  std::vector<std::string> rows;
  const std::string csv = read_file(dir / "apps.csv");
  for (std::size_t at = 0; at < csv.size();) {
    const auto end = csv.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    rows.push_back(csv.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(rows.size(), std::size(runs) + 1) << csv;
  long offset = 0;
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    SCOPED_TRACE(runs[i].reason);
    // application,offset,split,reason,error,cause,records, then the times and the caller, then the answers
    const std::regex row(std::to_string(i + 1) + "," + std::to_string(offset) + ",log," + runs[i].reason +
                         ",[^,]*,[^,]*," + std::to_string(runs[i].answers.size()) + ",[^,]*,[^,]*,[0-9]+,,,,(.*)");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(rows[i + 1], found, row)) << rows[i + 1];
    std::vector<std::string> answers = runs[i].answers;
    answers.resize(field_count);
    std::string joined;
    for (std::size_t n = 0; n < answers.size(); ++n) joined += (n ? "," : "") + answers[n];
    EXPECT_EQ(found[1].str(), joined);
    for (const std::string& answer : runs[i].answers) offset += static_cast<long>(answer.size()) + 4;
  }
}

// Standard error a pipe whose reader has gone (a board's log process that
// died): the run's log lines are lost, the run and its answers are not.
TEST(RunLog, ALogWhoseReaderIsGoneCostsTheLinesNotTheRun) {
  TempDir dir;
  fs::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  std::string keys;
  for (const std::string& answer : answers_up_to(field_count)) keys += answer + "\r";
  write_file(dir / "input", keys);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  const std::vector<std::string> argv = {qevnet_binary().string()};
  const std::vector<std::string> environment = program_environment();
  auto arguments = c_strings(argv);
  auto variables = c_strings(environment);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    open_onto(0, dir / "input", O_RDONLY);
    open_onto(1, {}, O_WRONLY);
    ::dup2(pipe_ends[1], 2);
    ::execve(arguments[0], arguments.data(), variables.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(field_count)));
}

}  // namespace
}  // namespace qevnet::tests
