// Every wait of the run against every end that comes from outside the
// keyboard: a signal to end, the terminal hanging up, the session's time
// running out and the idle limit. Each wait ends within a second of its
// cause, keeps every answer given and gives the terminal back.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/drop_file_text.h"
#include "tests/support/form_cells.h"
#include "tests/support/held_lock.h"
#include "tests/support/process.h"
#include "tests/support/pty_program.h"
#include "tests/support/terminal_test.h"
#include "tests/support/wait.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Wait { field, pause, key_prompt, fifo_form, lock_at_start, lock_at_close };
enum class Ender { sigterm, hang_up, time_left, idle };

struct WaitEnd {
  Wait wait;
  Ender ender;
};

constexpr auto time_left = 6s;  // DOOR.SYS line 18, in seconds
constexpr auto idle_limit = 3s;  // --idle=0.05, in minutes

std::string name_of(Wait wait) {
  switch (wait) {
    case Wait::field: return "field";
    case Wait::pause: return "pause";
    case Wait::key_prompt: return "key_prompt";
    case Wait::fifo_form: return "fifo_form";
    case Wait::lock_at_start: return "lock_at_start";
    case Wait::lock_at_close: return "lock_at_close";
  }
  return "?";
}

std::string name_of(Ender ender) {
  switch (ender) {
    case Ender::sigterm: return "sigterm";
    case Ender::hang_up: return "hang_up";
    case Ender::time_left: return "time_left";
    case Ender::idle: return "idle";
  }
  return "?";
}

// A board's DOOR.SYS for a caller on this terminal with `seconds` left.
std::string door_sys(long seconds) {
  return door_sys_text({{1, "COM1:"}, {2, "115200"}, {4, "1"}, {10, "Tess Tester"}, {18, std::to_string(seconds)},
                        {19, std::to_string(seconds / 60)}, {20, "GR"}, {21, "25"}, {36, "tess"}});
}

class WaitEnds : public TerminalTest, public testing::WithParamInterface<WaitEnd> {
 protected:
  // Answers fields 1 to `last`.
  void answer_fields(int last) {
    const auto texts = answers_up_to(last);
    for (int field = 1; field <= last; ++field) {
      ASSERT_TRUE(wait_for_field(field)) << "field " << field << "\n" << terminal().screen().dump();
      answer(texts[static_cast<std::size_t>(field - 1)]);
    }
  }
};

TEST_P(WaitEnds, WithinASecondKeepingEveryAnswer) {
  const auto [wait, ender] = GetParam();
  std::unique_ptr<HeldLock> lock;
  ProgramOptions options;
  if (ender == Ender::time_left) {
    write_file(dir_ / "DOOR.SYS", door_sys(std::chrono::seconds(time_left).count()));
    options.arguments = {"--door=DOOR.SYS"};
  }
  if (ender == Ender::idle) options.arguments = {"--idle=0.05"};
  options.pane_closed_under_it = ender == Ender::hang_up;
  if (wait == Wait::fifo_form) {
    ASSERT_EQ(::mkfifo((dir_ / "QEVNET.DAT").c_str(), 0600), 0);
  } else {
    install_sample_form();
  }
  if (wait == Wait::lock_at_start) lock = std::make_unique<HeldLock>(dir_ / "QEVNET.APP");

  const auto launched = Clock::now();
  start(options);
  int answered = 0;
  switch (wait) {
    case Wait::field:
    case Wait::pause:
    case Wait::key_prompt:
      answer_fields(2);
      answered = 2;
      ASSERT_TRUE(wait_for_field(3));
      terminal().type("hal");
      ASSERT_TRUE(terminal().wait_for_cursor({field_row(3), field_column + 3}));
      if (wait == Wait::pause) terminal().press({"C-Up"});
      if (wait == Wait::key_prompt) {
        terminal().press({"C-c"});
        ASSERT_TRUE(terminal().wait_for_text("Hit any key to return to system"));
      }
      break;
    case Wait::fifo_form:
    case Wait::lock_at_start:
      ASSERT_TRUE(wait_until([&] { return terminal().program_pid().has_value(); }));
      // Waiting means the first field does not come, not only that the program lives.
      ASSERT_TRUE(holds_throughout(
          [&] { return !terminal().ended() && terminal().cursor() != Cursor{field_row(1), field_column}; }, 300ms))
          << "the program did not wait\n" << terminal().screen().dump();
      // What the run has drawn is on the screen while it waits: the form
      // for the lock, the cleared screen for the form itself.
      if (wait == Wait::lock_at_start) {
        EXPECT_TRUE(terminal().wait_for_text("MEMBERSHIP APPLICATION")) << terminal().screen().dump();
      } else if (ender != Ender::time_left) {  // a door's time notice stands on the bottom row
        EXPECT_TRUE(terminal().wait_for_screen([](const ScreenGrid& grid) { return screen_reads(grid, {}); }))
            << terminal().screen().dump();
      }
      break;
    case Wait::lock_at_close:
      answer_fields(8);
      ASSERT_TRUE(wait_for_field(9));
      lock = std::make_unique<HeldLock>(dir_ / "QEVNET.APP");
      answer("answer 9");
      answered = 9;
      break;
  }
  if (HasFatalFailure()) return;
  // The wait is under way: from here on only its end may end it.
  const auto waiting = Clock::now();
  const auto pid = terminal().program_pid();
  ASSERT_TRUE(pid);
  ASSERT_FALSE(terminal().ended()) << terminal().screen().dump();

  // When the end is due: at once for a signal or a hang-up (from the moment
  // it is sent), else at the limit, which started no earlier than the
  // launch (time left) or the last key (idle), and no later than the moment
  // the wait was seen.
  Clock::time_point due_earliest = waiting;
  Clock::time_point due_latest = waiting;
  switch (ender) {
    case Ender::sigterm:
      due_earliest = due_latest = Clock::now();
      ASSERT_EQ(::kill(*pid, SIGTERM), 0);
      break;
    case Ender::hang_up:
      due_earliest = due_latest = Clock::now();
      terminal().close_pane();
      break;
    case Ender::time_left:
      due_earliest = launched + time_left;
      due_latest = waiting + time_left;
      break;
    case Ender::idle:
      due_earliest = (answered > 0 || wait == Wait::key_prompt ? waiting - 1s : launched) + idle_limit;
      due_latest = waiting + idle_limit;
      break;
  }
  const auto gone = [&] { return process_ended(*pid); };
  const bool ended_in_time =
      wait_until(gone, std::chrono::duration_cast<std::chrono::milliseconds>(due_latest - Clock::now() + 3s));
  const auto ended = Clock::now();
  // The moments in milliseconds after the launch, for the message.
  const auto since_launch = [&](Clock::time_point moment) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(moment - launched).count()) + " ms";
  };
  // Made only when an expectation fails; a closed pane has no screen to show.
  const auto timeline = [&] {
    return "; the wait seen at " + since_launch(waiting) + ", due from " + since_launch(due_earliest) + " to " +
           since_launch(due_latest) + ", ended at " + since_launch(ended) + "\n" +
           (ender == Ender::hang_up ? std::string() : terminal().screen().dump() + "\n") + terminal().error_output();
  };
  ASSERT_TRUE(ended_in_time) << "still waiting, process state " << process_state(*pid).value_or('-') << timeline();
  EXPECT_LT(ended, due_latest + 1s) << "ended late" << timeline();
  if (ender == Ender::time_left || ender == Ender::idle) {
    EXPECT_GE(ended, due_earliest - 200ms) << "ended early" << timeline();
  }
  lock.reset();

  if (ender != Ender::hang_up) {
    const auto status = terminal().wait_for_exit(2s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    expect_terminal_restored();
  }
  if (answered > 0) {
    EXPECT_EQ(application_file(), records(answers_up_to(answered)));
  } else if (application_file_exists()) {
    EXPECT_EQ(application_file(), "");
  }
}

std::vector<WaitEnd> every_wait_and_end() {
  std::vector<WaitEnd> cases;
  for (const Wait wait : {Wait::field, Wait::pause, Wait::key_prompt, Wait::fifo_form, Wait::lock_at_start,
                          Wait::lock_at_close}) {
    for (const Ender ender : {Ender::sigterm, Ender::hang_up, Ender::time_left, Ender::idle}) {
      cases.push_back({wait, ender});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryWaitEveryEnd, WaitEnds, testing::ValuesIn(every_wait_and_end()),
                         [](const testing::TestParamInfo<WaitEnd>& info) {
                           return name_of(info.param.wait) + "_" + name_of(info.param.ender);
                         });


// The CPU time a process has used so far (user and system), from /proc.
std::chrono::milliseconds cpu_time_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index == 14 || index == 15) ticks += std::stoll(field);  // utime, stime
  }
  return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

class WaitsAtRest : public TerminalTest {
 protected:
  void answer_fields_up_to(int last) {
    const auto texts = answers_up_to(last);
    for (int field = 1; field <= last; ++field) {
      ASSERT_TRUE(wait_for_field(field)) << terminal().screen().dump();
      answer(texts[static_cast<std::size_t>(field - 1)]);
    }
  }
};

// The key prompt after a break, with an idle limit running: the run sleeps
// in its wait, it does not poll.
TEST_F(WaitsAtRest, TheKeyPromptAfterABreakUsesNoCpuWhileItWaits) {
  install_sample_form();
  ProgramOptions options;
  options.arguments = {"--idle=0.5"};  // 30 seconds
  start(options);
  ASSERT_TRUE(wait_for_field(1));
  terminal().type("ab");
  terminal().press({"C-c"});
  ASSERT_TRUE(terminal().wait_for_text("Hit any key to return to system"));
  const auto pid = terminal().program_pid();
  ASSERT_TRUE(pid);
  const auto before = cpu_time_of(*pid);
  std::this_thread::sleep_for(5s);
  ASSERT_FALSE(terminal().ended());
  EXPECT_LT(cpu_time_of(*pid) - before, 50ms) << "over 1 % of 5 seconds";
  ASSERT_TRUE(terminal().signal_program(SIGTERM));
  const auto status = terminal().wait_for_exit(2s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  expect_terminal_restored();
}

// A drop file that is a FIFO nobody writes: the wait for its writer gives
// way to SIGTERM, before anything is drawn.
TEST_F(WaitsAtRest, AFifoDropFileYieldsToSigterm) {
  install_sample_form();
  ASSERT_EQ(::mkfifo((dir_ / "DOOR.SYS").c_str(), 0600), 0);
  ProgramOptions options;
  options.arguments = {"--door=DOOR.SYS"};
  start(options);
  ASSERT_TRUE(wait_until([&] { return terminal().program_pid().has_value(); }));
  ASSERT_TRUE(holds_throughout([&] { return !terminal().ended(); }, 300ms)) << "the program did not wait";
  const auto pid = terminal().program_pid();
  ASSERT_TRUE(pid);
  const auto signalled = Clock::now();
  ASSERT_EQ(::kill(*pid, SIGTERM), 0);
  ASSERT_TRUE(wait_until([&] { return process_ended(*pid); }, 2s)) << "still waiting for the drop file's writer";
  EXPECT_LT(Clock::now() - signalled, 1s);
  const auto status = terminal().wait_for_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 2);
  EXPECT_FALSE(application_file_exists());
  expect_terminal_restored();
}

// Keys typed while the shell still had the terminal (cooked, CR turned
// into LF by the driver) are read as typed, Enter and all.
TEST_F(WaitsAtRest, KeysTypedBeforeTheStartKeepTheirEnter) {
  install_sample_form();
  ProgramOptions options;
  options.input_prefix = "sleep 0.5;";
  start(options);
  terminal().type("early");
  terminal().press({"Enter"});
  terminal().type("two");
  terminal().press({"Enter"});
  ASSERT_TRUE(wait_for_field(3)) << terminal().screen().dump();
  answer("three");
  for (int field = 4; field <= field_count; ++field) {
    ASSERT_TRUE(wait_for_field(field));
    answer("x");
  }
  ASSERT_TRUE(terminal().wait_for_exit());
  const auto file = application_file();
  EXPECT_EQ(file.substr(0, file.find("\"three\"")), records({"early", "two"}));
}

// A limit that runs out says the answers are saved only when they were.
class TimeUpLine : public WaitsAtRest, public testing::WithParamInterface<bool> {};

TEST_P(TimeUpLine, SaysWhetherTheAnswersWereSaved) {
  const bool writable = GetParam();
  install_sample_form();
  ProgramOptions options;
  options.arguments = {"--idle=0.05"};  // three seconds
  start(options);
  answer_fields_up_to(2);
  if (!writable) {
    // From now on every write of the program to a file fails.
    const auto pid = terminal().program_pid();
    ASSERT_TRUE(pid);
    const rlimit none{0, 0};
    ASSERT_EQ(::prlimit(*pid, RLIMIT_FSIZE, &none, nullptr), 0);
  }
  ASSERT_TRUE(terminal().wait_for_exit(10s)) << terminal().screen().dump();
  const auto screen = terminal().screen();
  if (writable) {
    EXPECT_TRUE(screen.contains("No key for 3 seconds; your answers so far are saved.")) << screen.dump();
    EXPECT_EQ(application_file(), records(answers_up_to(2)));
  } else {
    EXPECT_TRUE(screen.contains("No key for 3 seconds; your answers could not be saved.")) << screen.dump();
    EXPECT_FALSE(screen.contains("your answers so far are saved")) << screen.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(WritableOrNot, TimeUpLine, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "saved" : "not_saved");
                         });

// A door on a pty with `seconds_left` of time, the first field answered
// "one": the start of the tests where something else than a key ends the run.
struct DoorOnAPty {
  std::unique_ptr<PtyProgram> program;
  bool second_field = false;
};
std::unique_ptr<DoorOnAPty> door_at_the_second_field(TempDir& dir, long seconds_left) {
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  write_file(dir / "DOOR.SYS", door_sys(seconds_left));
  auto environment = program_environment();
  environment.push_back("TERM=xterm");
  auto started = std::make_unique<DoorOnAPty>();
  started->program = std::make_unique<PtyProgram>(std::vector<std::string>{qevnet_binary().string(), "--door=DOOR.SYS"},
                                                  environment, dir.path(), dir / "stderr.txt");
  PtyProgram& program = *started->program;
  if (!program.read_until("\x1b[4;10H", 5s)) return started;
  program.type("one\r");
  started->second_field = program.read_until("\x1b[6;10H", 5s);
  return started;
}


// A caller who keeps sending cannot outlast the time left, and a break
// followed by a flood ends at once.
TEST(Flood, DoesNotDelayTheEnd) {
  struct Case {
    const char* what;
    bool break_first;
  };
  for (const Case c : {Case{"time left", false}, Case{"a break, then a flood", true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    constexpr long seconds_left = 3;
    const auto launched = Clock::now();
    const auto started = door_at_the_second_field(dir, seconds_left);
    ASSERT_TRUE(started->second_field) << "no second field";
    PtyProgram& program = *started->program;
    const auto flood_from = Clock::now();
    if (c.break_first) program.type("\x03");
    std::atomic<bool> stop{false};
    std::thread flood([&] {
      const std::string keys(256, 'x');
      while (!stop) {
        if (program.offer(keys) == 0) std::this_thread::sleep_for(1ms);
      }
    });
    // The screen keeps taking what the program sends.
    std::thread screen([&] {
      while (!stop) program.read_until("", 20ms);
    });
    const auto status = program.wait_for_exit(10s);
    const auto ended = Clock::now();
    stop = true;
    flood.join();
    screen.join();
    ASSERT_TRUE(status) << "the flood kept the run alive";
    EXPECT_EQ(*status, 0);
    if (c.break_first) {
      EXPECT_LT(ended - flood_from, 1s);
    } else {
      EXPECT_LT(ended - launched, std::chrono::seconds(seconds_left) + 1s + (flood_from - launched));
    }
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"one"}));
  }
}

// A terminal that stopped reading holds a write; the time left still ends
// the run within a second of its end, with the answers kept.
TEST(StalledWrite, YieldsToTheTimeLeft) {
  TempDir dir;
  constexpr long seconds_left = 4;
  const auto launched = Clock::now();
  const auto started = door_at_the_second_field(dir, seconds_left);
  ASSERT_TRUE(started->second_field) << "no second field";
  PtyProgram& program = *started->program;
  const auto seen = Clock::now();
  // Each resize redraws the whole screen; nobody reads any of it.
  for (int i = 0; i < 100; ++i) {
    ::kill(program.pid(), SIGWINCH);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(program.unread_bytes(), 4000) << "the terminal never filled up";
  const auto status = program.wait_for_exit(10s);
  const auto ended = Clock::now();
  ASSERT_TRUE(status) << "the stalled write outlasted the time left";
  EXPECT_EQ(*status, 0);
  EXPECT_GE(ended, launched + std::chrono::seconds(seconds_left));
  EXPECT_LT(ended, seen + std::chrono::seconds(seconds_left) + 1s);
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"one"}));
}

}  // namespace
}  // namespace qevnet::tests
