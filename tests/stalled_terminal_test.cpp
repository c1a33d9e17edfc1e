// A terminal whose reader stopped reading (a dead connection whose peer no
// longer reads): the program's writes must not hold it. A request to end
// ends it within a second, with the answers written and the terminal's
// settings given back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/support/pty_program.h"
#include "tests/support/form_cells.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_test.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;

class StalledTerminal : public testing::TestWithParam<int> {};

TEST_P(StalledTerminal, ARequestToEndEndsTheRunWithinASecond) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  auto environment = program_environment();
  environment.push_back("TERM=xterm");
  PtyProgram program({qevnet_binary().string()}, environment, dir.path(), dir / "stderr.txt");
  ASSERT_TRUE(program.read_until("\x1b[4;10H", 5s)) << "no first field";
  program.type("one\r");
  ASSERT_TRUE(program.read_until("\x1b[6;10H", 5s));
  program.type("two\r");
  ASSERT_TRUE(program.read_until("\x1b[8;10H", 5s));
  // Every resize redraws the whole screen, some 3.6 KB; nobody reads any
  // of it, and 100 redraws are far more than a terminal holds.
  for (int i = 0; i < 100; ++i) {
    ::kill(program.pid(), SIGWINCH);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(program.unread_bytes(), 4000) << "the terminal never filled up";
  const auto signalled = std::chrono::steady_clock::now();
  ::kill(program.pid(), GetParam());
  const auto status = program.wait_for_exit(3s);
  ASSERT_TRUE(status) << "the program hangs on its stalled terminal";
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1200ms);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"one", "two"}));
  EXPECT_TRUE(same_settings(program.settings(), program.settings_before_start())) << "the terminal's settings were not given back";
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminal, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace qevnet::tests
