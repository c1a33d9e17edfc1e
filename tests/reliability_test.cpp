// Nothing lost, nothing stuck: every wait of the program ends when it is
// asked to, every signal that would end it ends it in order, closed
// standard descriptors, a rotated application file.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/held_lock.h"
#include "tests/support/process.h"
#include "tests/support/terminal_test.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Wait { fifo_form, lock_at_start, lock_at_close };

struct WaitCase {
  const char* what;
  Wait wait;
  int signal_number;
};

class WaitsEnd : public TerminalTest, public testing::WithParamInterface<WaitCase> {};

// The program waits where it cannot go on; the signal must end that wait
// within a second, with the terminal given back and every answer it holds
// in the file. SIGINT is the break: its end asks for a key first.
TEST_P(WaitsEnd, WithinASecondKeepingEveryAnswer) {
  const WaitCase& c = GetParam();
  const Cursor field_1{field_row(1), field_column};
  std::unique_ptr<HeldLock> lock;
  int answered = 0;
  if (c.wait == Wait::fifo_form) {
    ASSERT_EQ(::mkfifo((dir_ / "QEVNET.DAT").c_str(), 0600), 0);
  } else {
    install_sample_form();
  }
  if (c.wait == Wait::lock_at_start) lock = std::make_unique<HeldLock>(dir_ / "QEVNET.APP");
  start();
  if (c.wait == Wait::lock_at_close) {
    for (const auto& text : answers_up_to(8)) {
      ASSERT_TRUE(wait_for_field(++answered));
      answer(text);
    }
    ASSERT_TRUE(wait_for_field(9));
    lock = std::make_unique<HeldLock>(dir_ / "QEVNET.APP");
    answer("answer 9");
    ++answered;
    EXPECT_TRUE(terminal().wait_for_text("Saving your answers, one moment please...", 3s))
        << "no notice while the close waited for the lock";
  } else {
    // Into the wait: the program runs, and the first field does not come.
    ASSERT_TRUE(wait_until([&] { return terminal().program_pid().has_value(); }));
    ASSERT_TRUE(holds_throughout([&] { return terminal().cursor() != field_1 && !terminal().ended(); }, 500ms))
        << "the program did not wait" << terminal().screen().dump();
  }
  // Timed from the signal itself: finding the program's pid on a loaded
  // machine is no part of its wait.
  const auto pid = terminal().program_pid();
  ASSERT_TRUE(pid);
  const auto signalled = Clock::now();
  ASSERT_EQ(::kill(*pid, c.signal_number), 0);
  auto ending_from = signalled;
  if (c.signal_number == SIGINT) {
    ASSERT_TRUE(terminal().wait_for_text("Hit any key to return to system", 1s));
    EXPECT_LT(Clock::now() - signalled, 1s);
    terminal().press({"x"});
    ending_from = Clock::now();
  }
  // The program's own end, not the pane's record of it, which comes after
  // more work of the shell's.
  ASSERT_TRUE(wait_until([&] { return process_ended(*pid); }, c.signal_number == SIGINT ? 2s : 1s))
      << "still waiting";
  if (c.signal_number != SIGINT) {
    EXPECT_LT(Clock::now() - ending_from, 1200ms);
  }
  const auto status = terminal().wait_for_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  expect_terminal_restored();
  lock.reset();
  if (answered > 0) {
    EXPECT_EQ(application_file(), records(answers_up_to(answered)));
    EXPECT_NE(terminal().error_output().find("the answers were written without the lock"), std::string::npos)
        << terminal().error_output();
  } else if (c.wait == Wait::fifo_form) {
    EXPECT_FALSE(application_file_exists());
  } else {
    EXPECT_EQ(application_file(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    EverySignalAtEveryWait, WaitsEnd,
    testing::Values(WaitCase{"fifo_sigterm", Wait::fifo_form, SIGTERM},
                    WaitCase{"fifo_sighup", Wait::fifo_form, SIGHUP},
                    WaitCase{"fifo_sigint", Wait::fifo_form, SIGINT},
                    WaitCase{"lock_at_start_sigterm", Wait::lock_at_start, SIGTERM},
                    WaitCase{"lock_at_start_sighup", Wait::lock_at_start, SIGHUP},
                    WaitCase{"lock_at_start_sigint", Wait::lock_at_start, SIGINT},
                    WaitCase{"lock_at_close_sigterm", Wait::lock_at_close, SIGTERM},
                    WaitCase{"lock_at_close_sighup", Wait::lock_at_close, SIGHUP},
                    WaitCase{"lock_at_close_sigint", Wait::lock_at_close, SIGINT}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.what); });

class Reliability : public TerminalTest {};

// Another program's lock holds the run before the first field, for as long
// as the lock is held; then the run goes on as ever.
TEST_F(Reliability, TheFirstFieldWaitsUntilAnotherProgramReleasesTheLock) {
  install_sample_form();
  write_file(dir_ / "QEVNET.APP", records({"earlier"}));
  auto lock = std::make_unique<HeldLock>(dir_ / "QEVNET.APP");
  start();
  const Cursor field_1{field_row(1), field_column};
  ASSERT_TRUE(wait_until([&] { return terminal().program_pid().has_value(); }));
  EXPECT_TRUE(holds_throughout([&] { return terminal().cursor() != field_1 && !terminal().ended(); }, 1s))
      << "the first field came while another program held the lock\n" << terminal().screen().dump();
  lock.reset();
  for (int field = 1; field <= field_count; ++field) {
    ASSERT_TRUE(wait_for_field(field)) << "field " << field;
    answer(answers_up_to(9)[static_cast<std::size_t>(field - 1)]);
  }
  const auto status = terminal().wait_for_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(application_file(), records({"earlier"}) + records(answers_up_to(9)));
}

struct SignalAtField {
  int signal_number;
  int field;  // where the applicant is: the fields before it answered, half an answer typed there
};

void PrintTo(const SignalAtField& c, std::ostream* out) {
  *out << sigabbrev_np(c.signal_number) << " at field " << c.field;
}

class SignalEnds : public TerminalTest, public testing::WithParamInterface<SignalAtField> {};

// A signal that would end the process (a hang-up, a kill, a power failure,
// a timer nobody set for us) ends the run in order wherever the applicant
// is: the answers given are in the file, the half answer is not, the exit
// status is 0 and the terminal is as it was.
TEST_P(SignalEnds, KeepTheAnswersGivenAndGiveTheTerminalBack) {
  const SignalAtField& c = GetParam();
  install_sample_form();
  start();
  const auto given = answers_up_to(c.field - 1);
  for (int field = 1; field < c.field; ++field) {
    ASSERT_TRUE(wait_for_field(field));
    answer(given[static_cast<std::size_t>(field - 1)]);
  }
  ASSERT_TRUE(wait_for_field(c.field));
  terminal().type("half");
  ASSERT_TRUE(terminal().wait_for_cursor({field_row(c.field), field_column + 4}));
  ASSERT_TRUE(terminal().signal_program(c.signal_number));
  const auto status = terminal().wait_for_exit(2s);
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ(*status, 0);
  expect_terminal_restored();
  EXPECT_EQ(application_file(), records(given));
}

std::vector<SignalAtField> signals_at_fields() {
  std::vector<SignalAtField> cases;
  for (const int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPWR}) {
    for (const int field : {1, 3, field_count}) cases.push_back({signal_number, field});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EachSignalAtEachField, SignalEnds, testing::ValuesIn(signals_at_fields()),
                         [](const testing::TestParamInfo<SignalAtField>& info) {
                           return std::string(sigabbrev_np(info.param.signal_number)) + "_field" +
                                  std::to_string(info.param.field);
                         });

// With its input piped the terminal keeps its signal keys: Ctrl+\ sends
// SIGQUIT to the whole pipeline.
TEST_F(Reliability, CtrlBackslashWithPipedInputEndsInOrder) {
  install_sample_form();
  write_file(dir_ / "answers.txt", "one\rtwo\r");
  ProgramOptions options;
  options.input_prefix = "set -m; (cat answers.txt; sleep 100) |";
  start(options);
  ASSERT_TRUE(wait_for_field(3));
  terminal().press({"C-\\"});
  const auto status = terminal().wait_for_exit(2s);
  ASSERT_TRUE(status) << "still running";
  EXPECT_EQ(*status, 0);
  expect_terminal_restored();
  EXPECT_EQ(application_file(), records({"one", "two"}));
}

// A closed standard descriptor is the empty one: the usual end, no hang.
TEST_F(Reliability, ClosedStandardDescriptorsGiveTheUsualEnd) {
  struct Case {
    const char* what;
    const char* suffix;
  };
  for (const Case c : {Case{"no standard input", "<&-"}, Case{"no standard output", ">&-"},
                       Case{"no standard error", "2>&-"}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    ProgramOptions options;
    options.environment = test_settings_environment();
    options.output_suffix = c.suffix;
    TmuxTerminal terminal(dir.path(), options);
    if (std::string_view(c.suffix) == "<&-") {
      // Standard input reads as its end at once: 62 and the error screen.
      EXPECT_TRUE(terminal.wait_for_text("QEVNET.DAT MISSING!!!", 5s));
    } else {
      for (int field = 1; field <= field_count; ++field) {
        ASSERT_TRUE(terminal.wait_for_cursor({field_row(field), field_column}, 5s)) << "field " << field;
        terminal.type("a" + std::to_string(field));
        terminal.press({"Enter"});
      }
    }
    const auto status = terminal.wait_for_exit(5s);
    ASSERT_TRUE(status) << "hangs";
    EXPECT_EQ(*status, 0);
    if (std::string_view(c.suffix) != "<&-") {
      EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}));
    }
  }
}

// A sysop moves the application file away while a run is open: the run's
// records go to the file the name names at the close.
TEST_F(Reliability, ARotatedApplicationFileGetsTheRecordsUnderItsName) {
  install_sample_form();
  start();
  const auto answers = answers_up_to(9);
  for (int field = 1; field <= field_count; ++field) {
    ASSERT_TRUE(wait_for_field(field));
    if (field == 3) std::filesystem::rename(dir_ / "QEVNET.APP", dir_ / "old");
    answer(answers[static_cast<std::size_t>(field - 1)]);
  }
  ASSERT_TRUE(terminal().wait_for_exit());
  EXPECT_EQ(application_file(), records(answers));
  EXPECT_EQ(read_file(dir_ / "old"), "");
}

}  // namespace
}  // namespace qevnet::tests
