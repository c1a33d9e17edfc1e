// The error screen and the terminal's settings at the ends that do not go
// through the closing text.
#include <signal.h>

#include <chrono>
#include <filesystem>

#include "tests/support/terminal_test.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;

class ErrorScreen : public TerminalTest {};

// A form image that is not there or cannot be read whole: the error screen,
// at once, and no application file.
TEST_F(ErrorScreen, UnusableFormImageShowsBothLinesAndEndsAtOnce) {
  struct Case {
    const char* name;
    void (*make)(const TempDir& dir);
  };
  const Case cases[] = {
      {"missing", [](const TempDir&) {}},
      {"shorter than a screen", [](const TempDir& dir) {
         write_file(dir / "QEVNET.DAT", form_file(labelled_form()).substr(0, 1000));
       }},
      {"a directory", [](const TempDir& dir) { std::filesystem::create_directory(dir / "QEVNET.DAT"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir);
    ProgramOptions options;
    options.environment = test_settings_environment();
    TmuxTerminal run(dir.path(), options);
    const auto began = std::chrono::steady_clock::now();
    const auto status = run.wait_for_exit(5s);
    ASSERT_TRUE(status) << "the program did not end by itself";
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s) << "it must not wait for a key";
    EXPECT_EQ(*status, 0);
    const auto wrong = text_screen_mismatches(run.screen(), error_rows());
    EXPECT_TRUE(wrong.empty()) << joined(wrong) << run.screen().dump();
    EXPECT_FALSE(std::filesystem::exists(dir / "QEVNET.APP"));
    EXPECT_FALSE(run.stty_before().empty());
    EXPECT_EQ(run.stty_after(), run.stty_before());
  }
}

TEST_F(ErrorScreen, EndOfRedirectedInputBeforeTheLastAnswerEndsOnTheErrorScreen) {
  install_form(labelled_form());
  write_file(dir_ / "answers.txt", "one\rtwo\rthree\r");
  ProgramOptions options;
  options.input_prefix = "cat answers.txt |";
  start(options);
  const auto status = terminal().wait_for_exit(5s);
  ASSERT_TRUE(status) << "the program did not end at the end of its input";
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(screen_reads(terminal().screen(), error_rows())) << terminal().screen().dump();
  EXPECT_EQ(application_file(), records({"one", "two", "three"}));
  expect_terminal_restored();
}

// A write past the file size limit is a full disk (61): the error screen,
// exit 0, and the old applications untouched — not a kill by SIGXFSZ.
TEST_F(ErrorScreen, FileSizeLimitEndsOnTheErrorScreenLikeAFullDisk) {
  install_form(labelled_form());
  const std::string earlier(10000, 'x');
  write_file(dir_ / "QEVNET.APP", earlier);
  write_file(dir_ / "answers.txt", "1\r2\r3\r4\r5\r6\r7\r8\r9\r");
  ProgramOptions options;
  options.input_prefix = "ulimit -f 1; cat answers.txt |";
  start(options);
  const auto status = terminal().wait_for_exit(5s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(screen_reads(terminal().screen(), error_rows())) << terminal().screen().dump();
  EXPECT_EQ(application_file(), earlier);
  expect_terminal_restored();
}

// Every error shows the same screen; the operator's log on standard error
// (a file here) names the real cause.
TEST_F(ErrorScreen, TheRealCauseGoesToStandardErrorWhenThatIsALog) {
  install_form(labelled_form());
  std::filesystem::create_directory(dir_ / "QEVNET.APP");
  start();
  const auto status = terminal().wait_for_exit(5s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(screen_reads(terminal().screen(), error_rows())) << terminal().screen().dump();
  EXPECT_NE(terminal().error_output().find("qevnet: QEVNET.APP: cannot open: Is a directory (run-time error 75 at 1000:0004)"),
            std::string::npos)
      << terminal().error_output();
}

// A kill whose write-out then fails: the fatal report, and no key prompt
// that nobody is left to answer.
TEST_F(ErrorScreen, TerminationWithAFailingWriteOutReportsAndDoesNotWait) {
  install_form(labelled_form());
  std::filesystem::create_symlink("/dev/full", dir_ / "QEVNET.APP");
  start();
  ASSERT_TRUE(wait_for_field(1));
  answer("kept?");
  ASSERT_TRUE(wait_for_field(2));
  ASSERT_TRUE(terminal().signal_program(SIGTERM));
  const auto status = terminal().wait_for_exit(5s);
  ASSERT_TRUE(status) << "still waiting:\n" << terminal().screen().dump();
  EXPECT_EQ(*status, 0);
  const ScreenGrid grid = terminal().screen();
  EXPECT_TRUE(grid.contains("Disk full in line No line number in module QEVNET   at address 1000:"))
      << grid.dump();
  EXPECT_FALSE(grid.contains("Hit any key")) << grid.dump();
  expect_terminal_restored();
}

// A setting that would act on the terminal is refused before anything is
// drawn, naming its variable.
TEST_F(ErrorScreen, SettingWithAControlByteIsRefusedAtStart) {
  struct Case {
    const char* variable;
    std::string value;
  };
  const Case cases[] = {
      {"QEVNET_CONTACT_EMAIL", "a@b\x1b[2J.example"},
      {"QEVNET_CONTACT_EMAIL", "ring\x07@b.example"},
      {"QEVNET_BOARD_TELNET_HOST", "bbs.example\r"},
      {"QEVNET_BOARD_TELNET_HOST", "bbs\x1b" "c.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    TempDir dir;
    write_file(dir / "QEVNET.DAT", form_file(labelled_form()));
    ProgramOptions options;
    options.environment = test_settings_environment();
    options.environment.push_back(std::string(c.variable) + "=" + c.value);
    TmuxTerminal run(dir.path(), options);
    const auto status = run.wait_for_exit(5s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);  // a start-up failure, and every end is status 0
    EXPECT_NE(run.error_output().find(c.variable), std::string::npos) << run.error_output();
    EXPECT_FALSE(std::filesystem::exists(dir / "QEVNET.APP"));
    const ScreenGrid grid = run.screen();
    EXPECT_FALSE(grid.contains("Q1")) << "the form was drawn:\n" << grid.dump();
    EXPECT_EQ(run.stty_after(), run.stty_before());
  }
}

// A long board host makes the second line longer than a row: it goes on in
// column 1 of the next row and what follows moves down.
TEST_F(ErrorScreen, LongBoardHostContinuesOnTheNextRow) {
  const std::string host = "a-very-long-board-host-name.example.org";  // 39 characters
  ProgramOptions options;
  options.environment.push_back(std::string("QEVNET_BOARD_TELNET_HOST=").append(host));
  start(options);
  ASSERT_TRUE(terminal().wait_for_exit(5s));
  const std::string line = std::string("Download A New Copy At Quorl Haven - Telnet://").append(host);
  ASSERT_GT(line.size(), 80u);
  EXPECT_TRUE(screen_reads(terminal().screen(), {error_rows()[0], line.substr(0, 80), line.substr(80)}))
      << terminal().screen().dump();
}

}  // namespace
}  // namespace qevnet::tests
