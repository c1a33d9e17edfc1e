// How a door's run ends for its caller: the closing text that stands until
// a key or half a minute, what ends that wait sooner, the time limits' last
// line saying what became of the answers, and the one-minute notice on plain
// lines.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/drop_file_text.h"
#include "tests/support/pty_program.h"
#include "tests/support/qevnet_door.h"
#include "tests/support/terminal_test.h"
#include "tests/support/test_board.h"
#include "tests/support/vterm_caller.h"
#include "tests/support/wait.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view return_to_board_line = "Press a key to return to the board.";

// The screen's rows, trailing blanks left out.
std::vector<std::string> shown_rows(const ScreenGrid& grid) {
  std::vector<std::string> rows;
  for (int row = 1; row <= grid.rows(); ++row) rows.push_back(grid.row_trimmed(row));
  return rows;
}

// The closing text, the line right under it, and nothing else.
std::vector<std::string> standing_closing(int rows) {
  std::vector<std::string> expected = closing_rows();
  for (auto& row : expected) row.erase(row.find_last_not_of(' ') + 1);
  expected.emplace_back(return_to_board_line);
  expected.resize(static_cast<std::size_t>(rows), "");
  return expected;
}

// The row `text` stands on, or 0.
int row_of(const ScreenGrid& grid, std::string_view text) {
  for (int row = 1; row <= grid.rows(); ++row) {
    if (grid.row_text(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// A board that writes DOOR.SYS, whose caller is on the door's standard
// streams; `seconds_left` on line 18 ("": no limit), `graphics` on line 20.
BoardOptions door_sys_board(const TempDir& dir, std::string seconds_left, std::vector<std::string> more = {},
                            std::string graphics = "GR") {
  BoardOptions options = qevnet_board(dir, std::move(more));
  options.drop_file.kind = DropFileKind::door_sys;
  options.streams = DoorStreams::socket;
  options.negotiate = false;
  options.drop_file.adjust = [seconds_left, graphics](std::vector<std::string>& lines) {
    lines[17] = seconds_left;
    lines[19] = graphics;
  };
  return options;
}

std::string end_line(const TestBoard& board) {
  const std::string log = read_file(board.run(1).stderr_file);
  const auto at = log.find(" end reason=");
  return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

// The closing text stands with its line under it, a second later still, and
// an Enter typed ahead with the ninth answer does not end it; the caller's
// key then hands the caller back at once.
TEST(DoorEnd, TheClosingTextStandsUntilTheCallersKey) {
  for (const int rows : {25, 24}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    TestBoard board(qevnet_board(dir));
    VtermCallerOptions options;
    options.rows = rows;
    VtermCaller caller(board.port(), options);
    ASSERT_EQ(board.accept_caller(), 1);
    auto answers = answers_up_to(field_count);
    ASSERT_NO_FATAL_FAILURE(answer_fields(caller, std::vector<std::string>(answers.begin(), answers.end() - 1)));
    ASSERT_TRUE(caller.wait_for_cursor({field_row(field_count), field_column})) << caller.screen().dump();
    caller.send_data(answers.back() + std::string("\r\0\r\0", 4));  // one Enter too many, in the same burst
    ASSERT_TRUE(caller.wait_for_text(return_to_board_line)) << caller.screen().dump();
    const auto stands = [&] { return board.run(1).running() && shown_rows(caller.screen()) == standing_closing(rows); };
    EXPECT_TRUE(wait_until(stands, 2s)) << caller.screen().dump();
    EXPECT_TRUE(holds_throughout(stands, 1s)) << caller.screen().dump();
    const auto pressed = Clock::now();
    caller.type("q");
    EXPECT_EQ(board.wait_for_exit(1, 3s), 0);
    EXPECT_LT(board.run(1).ended - pressed, 1s);
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers));
    EXPECT_EQ(caller.scrolled_lines(), 0);
    EXPECT_TRUE(end_line(board).starts_with(" end reason=completed")) << end_line(board);
  }
}

// What ends every other wait ends this one, long before its half minute:
// a signal, the time the board gave running out. The run still counts as
// completed, and nothing is said after it.
TEST(DoorEnd, ASignalOrTheTimeLeftEndsTheStand) {
  struct Case {
    const char* what;
    std::string seconds_left;
    std::function<void(VtermCaller&, pid_t)> act;  // once the line stands; none: wait for the time
    std::chrono::milliseconds ends_within;         // from the line's showing
  };
  const Case cases[] = {
      {"SIGTERM", "", [](VtermCaller&, pid_t door) { ::kill(door, SIGTERM); }, 1s},
      {"the time left runs out", "12", nullptr, 12s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    TestBoard board(door_sys_board(dir, c.seconds_left));
    VtermCaller caller(board.port());
    ASSERT_EQ(board.accept_caller(), 1);
    ASSERT_NO_FATAL_FAILURE(answer_fields(caller, answers_up_to(field_count)));
    ASSERT_TRUE(caller.wait_for_text(return_to_board_line)) << caller.screen().dump();
    const auto shown = Clock::now();
    if (c.act) c.act(caller, board.run(1).pid);
    EXPECT_EQ(board.wait_for_exit(1, c.ends_within + 2s), 0);
    EXPECT_LT(board.run(1).ended - shown, c.ends_within);
    if (!c.act) {
      EXPECT_GE(board.run(1).ended - board.run(1).started, 11s) << "ended before the time was up";
      EXPECT_FALSE(caller.screen().contains("Your time is up")) << caller.screen().dump();
    }
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(field_count)));
    EXPECT_TRUE(end_line(board).starts_with(" end reason=completed")) << end_line(board);
  }
}

// A caller without ANSI gets the line as a line of its own under the
// closing text's lines; a key ends it there too.
TEST(DoorEnd, APlainLineCallerGetsTheLineAsALine) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  BoardOptions options = qevnet_board(dir);
  options.drop_file.emulation = 0;
  TestBoard board(options);
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(caller.wait_for_text("Handle (the alias you go by on the boards): ")) << caller.screen().dump();
  std::string keys;
  for (const auto& answer : answers_up_to(field_count)) keys += answer + std::string("\r\0", 2);
  caller.send_data(keys);
  ASSERT_TRUE(caller.wait_for_text(return_to_board_line)) << caller.screen().dump();
  const std::string data = caller.data_received();
  EXPECT_NE(data.find("=- ZeTuA -=          \r\n" + std::string(return_to_board_line) + "\r\n"), std::string::npos)
      << data.substr(data.size() > 300 ? data.size() - 300 : 0);
  EXPECT_TRUE(holds_throughout([&] { return board.run(1).running(); }, 1s));
  caller.type("q");
  EXPECT_EQ(board.wait_for_exit(1, 3s), 0);
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(field_count)));
  EXPECT_EQ(caller.data_received().find('\x1b'), std::string::npos) << "an escape sequence to a caller without ANSI";
}

// A time limit's last line comes after the close and says what the close
// did: "saved" only of answers that are in the file. A file that takes
// nothing (/dev/full) gets the fatal report first, and no "saved" anywhere.
TEST(DoorEnd, TheTimeUpLineSaysWhatBecameOfTheAnswers) {
  struct Case {
    const char* what;
    std::string seconds_left;
    std::vector<std::string> more;
    bool answer;                                        // one answer, or none at all
    std::function<void(const TempDir&)> before, during;  // around the first field
    std::string report;                                 // the fatal report's message, if one comes
    std::string line;
  };
  const auto unwritable = [](const TempDir& dir) { std::filesystem::create_symlink("/dev/full", dir / "QEVNET.APP"); };
  const auto replaced = [](const TempDir& dir) {
    std::filesystem::remove(dir / "QEVNET.APP");
    std::filesystem::create_symlink("/dev/null", dir / "QEVNET.APP");
  };
  const Case cases[] = {
      {"QEVNET.APP takes nothing, the time left", "4", {}, true, unwritable, nullptr, "Disk full",
       "Your time is up; your answers could not be saved."},
      {"QEVNET.APP takes nothing, the idle limit", "", {"--idle", "0.05"}, true, unwritable, nullptr, "Disk full",
       "No key for 3 seconds; your answers could not be saved."},
      {"deleted, a link to /dev/null in its place", "4", {}, true, nullptr, replaced, "",
       "Your time is up; your answers went to the operator's log, not to the file."},
      {"no answer given", "4", {}, false, nullptr, nullptr, "", "Your time is up; no answer was given."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    if (c.before) c.before(dir);
    TestBoard board(door_sys_board(dir, c.seconds_left, c.more));
    VtermCaller caller(board.port());
    ASSERT_EQ(board.accept_caller(), 1);
    ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column})) << caller.screen().dump();
    if (c.answer) {
      caller.type("early");
      caller.press_enter();
      ASSERT_TRUE(caller.wait_for_cursor({field_row(2), field_column})) << caller.screen().dump();
    }
    if (c.during) c.during(dir);
    ASSERT_TRUE(caller.wait_for_text(c.line)) << caller.screen().dump();
    EXPECT_EQ(board.wait_for_exit(1, 5s), 0);
    const ScreenGrid screen = caller.screen();
    if (!c.report.empty()) {
      EXPECT_GT(row_of(screen, c.line), row_of(screen, c.report)) << "the report first\n" << screen.dump();
      EXPECT_GT(row_of(screen, c.report), 0) << screen.dump();
    }
    EXPECT_EQ(caller.data_received().find("so far are saved"), std::string::npos);
    EXPECT_FALSE(screen.contains(std::string(return_to_board_line))) << "the stand is a completed run's";
    if (c.during) {
      EXPECT_NE(read_file(board.run(1).stderr_file).find("\"early\""), std::string::npos)
          << "the answer is in the log";
    }
  }
}

// On plain lines the one-minute notice is a line of its own, and the field
// is asked again under it with what was typed, the cursor where it was.
TEST(DoorEnd, TheNoticeOnPlainLinesAsksTheFieldAgain) {
  const std::string prompt = "Handle (the alias you go by on the boards): ";
  const std::string typed = "hal\x1b[D\x1b[D";  // the cursor moved back twice
  const std::string echoed_again = "hal\b\b";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string door_sys_seconds;  // a door whose caller has no ANSI, with this time left
    std::string notice;            // how the notice starts
  };
  const Case cases[] = {
      {"a door's caller without ANSI: the time left", {}, "63",
       "One minute of your time is left; your answers so far are kept."},
      {"--plain: the idle limit", {"--plain", "--idle", "0.1"}, "", "No key for a while: without one this session ends in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    std::vector<std::string> argv = {qevnet_binary().string()};
    if (!c.door_sys_seconds.empty()) {
      // NG, no graphics: plain lines.
      write_file(dir / "DOOR.SYS", door_sys_text({{1, "COM0:"}, {18, c.door_sys_seconds}, {20, "NG"}}));
      argv.insert(argv.end(), {"--door", (dir / "DOOR.SYS").string()});
    }
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    PtyProgram program(argv, program_environment(), dir.path(), dir / "stderr.txt");
    ASSERT_TRUE(program.read_until(prompt, 5s)) << program.output();
    program.type(typed);
    ASSERT_TRUE(program.read_until("\r\n" + c.notice, 6s)) << program.output();
    ASSERT_TRUE(program.read_until(prompt + echoed_again, 2s)) << program.output();
    const std::string& out = program.output();
    const auto notice_at = out.find("\r\n" + c.notice);
    const auto line_end = out.find("\r\n", notice_at + 2);
    ASSERT_NE(line_end, std::string::npos) << out;
    EXPECT_EQ(out.substr(line_end + 2, prompt.size() + echoed_again.size()), prompt + echoed_again)
        << "the prompt and the line again, right under the notice's line";
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "an escape sequence on plain lines";
    // The line goes on from there: a key at the cursor.
    program.type("X\r");
    ASSERT_TRUE(program.read_until("Name (your real name (it stays with us)): ", 3s)) << program.output();
    ::kill(program.pid(), SIGTERM);  // an end in order: the answers given are kept
    ASSERT_TRUE(program.wait_for_exit(5s));
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"hXl"})) << "typed over what stood at the cursor";
  }
}

}  // namespace
}  // namespace qevnet::tests
