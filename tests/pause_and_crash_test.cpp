// The pause key, and the terminal given back after a crash.
#include <signal.h>

#include <string>

#include "tests/support/terminal_test.h"

namespace qevnet::tests {
namespace {

class PauseAndCrash : public TerminalTest {
 protected:
  void SetUp() override { install_form(labelled_form()); }

  // Ends the run with a break once field 2 is reached; the answers stay.
  void break_in_field_two() {
    ASSERT_TRUE(wait_for_field(2));
    terminal().press({"C-c"});
    ASSERT_TRUE(terminal().wait_for_text("Hit any key to return to system"));
    terminal().type("q");
    ASSERT_TRUE(terminal().wait_for_exit());
  }
};

// Ctrl+Up pauses; the key that resumes is taken by the pause, not typed.
TEST_F(PauseAndCrash, PauseHoldsUntilAKeyAndThatKeyIsNotTyped) {
  start();
  ASSERT_TRUE(wait_for_field(1));
  terminal().type("ab");
  ASSERT_TRUE(terminal().wait_for_cursor({field_row(1), field_column + 2}));
  terminal().press({"C-Up"});
  terminal().type("c");
  terminal().type("d");
  ASSERT_TRUE(terminal().wait_for_cursor({field_row(1), field_column + 3}));
  terminal().press({"Enter"});
  ASSERT_NO_FATAL_FAILURE(break_in_field_two());
  EXPECT_EQ(application_file(), records({"abd"}));
}

// Characters typed just before the pause key are shown before the run holds.
TEST_F(PauseAndCrash, CharactersTypedBeforeThePauseAreShownWhilePaused) {
  start();
  ASSERT_TRUE(wait_for_field(1));
  terminal().press({"d", "e", "C-Up"});  // in one go
  EXPECT_TRUE(terminal().wait_for_cursor({field_row(1), field_column + 2}));
  terminal().type("x");  // resumes, and is not typed
  terminal().type("f");
  ASSERT_TRUE(terminal().wait_for_cursor({field_row(1), field_column + 3}));
  terminal().press({"Enter"});
  ASSERT_NO_FATAL_FAILURE(break_in_field_two());
  EXPECT_EQ(application_file(), records({"def"}));
}

// A break request (SIGINT) while paused resumes the run instead of ending it.
TEST_F(PauseAndCrash, InterruptWhilePausedResumes) {
  start();
  ASSERT_TRUE(wait_for_field(1));
  terminal().type("ab");
  ASSERT_TRUE(terminal().wait_for_cursor({field_row(1), field_column + 2}));
  terminal().press({"C-Up"});
  ASSERT_TRUE(terminal().signal_program(SIGINT));
  terminal().type("x");
  ASSERT_TRUE(terminal().wait_for_cursor({field_row(1), field_column + 3}));
  terminal().press({"Enter"});
  ASSERT_NO_FATAL_FAILURE(break_in_field_two());
  EXPECT_EQ(application_file(), records({"abx"}));
}

class Crash : public TerminalTest, public testing::WithParamInterface<int> {};

// A signal that reports a fault of the program itself: the process dies of
// it, as it must, but the terminal is restored first.
TEST_P(Crash, GivesTheTerminalBackBeforeTheProcessDies) {
  const int crash = GetParam();
  install_form(labelled_form());
  start();
  ASSERT_TRUE(wait_for_field(1));
  terminal().type("lost");
  ASSERT_TRUE(terminal().wait_for_cursor({field_row(1), field_column + 4}));
  ASSERT_TRUE(terminal().signal_program(crash));
  const auto status = terminal().wait_for_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 128 + crash);
  expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(EachFaultSignal, Crash,
                         testing::Values(SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace qevnet::tests
