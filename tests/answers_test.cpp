// Answers typed and edited on the form, as the application file receives
// them: complete runs, a break, redirected input and output.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/terminal_test.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;

struct Step {
  bool is_key;        // a tmux key name, or literal text
  std::string value;
};
Step text(std::string value) { return {false, std::move(value)}; }
Step key(std::string name) { return {true, std::move(name)}; }

struct FieldCase {
  const char* name;
  std::vector<Step> steps;
  std::string stored;   // the answer's bytes (code page 437)
  int blanks_after;     // cells after the text that the edits blanked
};

// One answer per field, each with other edits.
std::vector<FieldCase> edited_answers() {
  return {
      {"plain", {text("Alice")}, "Alice", 0},
      {"backspace", {text("Bobxy"), key("BSpace"), key("BSpace")}, "Bob", 2},
      {"left then overwrite", {text("cat"), key("Left"), key("Left"), text("u")}, "cut", 0},
      {"home then insert", {text("world"), key("Home"), key("IC"), text("hello ")},
       "hello world", 0},
      {"empty", {}, "", 0},
      {"quotes and delete", {text("say \"hi\"x"), key("Left"), key("DC")}, "say \"hi\"", 1},
      {"escape clears", {text("abcdef"), key("Escape"), text("xyz")}, "xyz", 3},
      {"tab to the next stop", {text("ab"), key("Tab"), text("c")}, "ab      c", 0},
      {"beyond ascii and ctrl+a", {text("Zo\u00eb"), key("C-a")}, "Zo\x89\x01", 0},
  };
}

// Why row `row` from column 10 does not show `stored` in light grey on
// black followed by `blanks` blanked cells, or nothing when it does.
std::optional<std::string> echo_mismatch(const ScreenGrid& grid, int row, const std::string& stored,
                                         int blanks) {
  const std::string shown = stored + std::string(static_cast<std::size_t>(blanks), ' ');
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const int column = field_column + static_cast<int>(i);
    const auto wrong =
        cell_mismatch(grid.at(row, column), static_cast<std::uint8_t>(shown[i]), 0x07);
    if (wrong) return "column " + std::to_string(column) + ": " + *wrong;
  }
  return std::nullopt;
}

std::string joined_answers(const std::vector<FieldCase>& cases) {
  std::vector<std::string> stored;
  for (const auto& c : cases) stored.push_back(c.stored);
  return records(stored);
}

class Answers : public TerminalTest {
 protected:
  void SetUp() override { install_form(labelled_form()); }

  void run_steps(int field, const std::vector<Step>& steps) {
    // Where the cursor must be after plain typing since the field began or
    // since the last Esc; unknown (-1) after any other key. A plain int, as
    // GCC's MinSizeRel build takes an optional's increments for a read of
    // an unset value.
    int column = field_column;
    for (const auto& step : steps) {
      if (!step.is_key) {
        terminal().type(step.value);
        if (column >= 0) column += static_cast<int>(step.value.size());
        continue;
      }
      if (step.value != "Escape") {
        terminal().press({step.value});
        column = -1;
        continue;
      }
      // A lone Esc is told from a key's sequence by the pause after it: the
      // keys before it are shown first, and nothing follows it until the
      // line is cleared, however slowly the program runs.
      if (column >= 0) {
        ASSERT_TRUE(terminal().wait_for_cursor({field_row(field), column}));
      }
      terminal().press({step.value});
      ASSERT_TRUE(wait_for_field(field));
      column = field_column;
    }
  }

  void answer_simply(int field, const std::string& answer_text) {
    ASSERT_TRUE(wait_for_field(field)) << "field " << field;
    answer(answer_text);
  }
};

TEST_F(Answers, CompleteRunStoresEveryEditedAnswerAndShowsTheClosingText) {
  const auto cases = edited_answers();
  const FormCells form = labelled_form();
  start();
  for (int field = 1; field <= field_count; ++field) {
    const FieldCase& c = cases[static_cast<std::size_t>(field - 1)];
    SCOPED_TRACE(testing::Message() << "field " << field << ": " << c.name);
    ASSERT_TRUE(wait_for_field(field));
    ASSERT_NO_FATAL_FAILURE(run_steps(field, c.steps));
    const int row = field_row(field);
    const int end_column = field_column + static_cast<int>(c.stored.size());
    std::optional<std::string> echo_wrong;
    ASSERT_TRUE(terminal().wait_for_screen([&](const ScreenGrid& grid) {
      echo_wrong = echo_mismatch(grid, row, c.stored, c.blanks_after);
      return !echo_wrong;
    })) << echo_wrong.value_or("");
    // The form past the edited cells is as painted.
    const int untouched = end_column + c.blanks_after;
    const auto wrong = cell_mismatch(terminal().screen().at(row, untouched),
                                     form.character(row, untouched), form.attribute(row, untouched));
    EXPECT_FALSE(wrong) << "column " << untouched << ": " << *wrong;
    terminal().press({"Enter"});
  }
  ASSERT_TRUE(terminal().wait_for_screen(
      [](const ScreenGrid& grid) { return screen_reads(grid, closing_rows()); }))
      << terminal().screen().dump();
  const auto status = terminal().wait_for_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(terminal().cursor(), (Cursor{8, 1}));
  EXPECT_EQ(application_file(), joined_answers(cases));
  const auto wrong_cells = text_screen_mismatches(terminal().screen(), closing_rows());
  EXPECT_TRUE(wrong_cells.empty()) << joined(wrong_cells);
  expect_terminal_restored();
}

TEST_F(Answers, NewRecordsFollowThoseOfEarlierRuns) {
  const std::string earlier = records({"earlier", "run"});
  write_file(dir_ / "QEVNET.APP", earlier);
  start();
  std::vector<std::string> answers;
  for (int field = 1; field <= field_count; ++field) {
    answers.push_back("answer " + std::to_string(field));
    ASSERT_NO_FATAL_FAILURE(answer_simply(field, answers.back()));
  }
  const auto status = terminal().wait_for_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(application_file(), earlier + records(answers));
}

TEST_F(Answers, BreakInFieldFiveKeepsTheFirstFourAndWaitsForAKey) {
  start();
  for (int field = 1; field <= 4; ++field) {
    ASSERT_NO_FATAL_FAILURE(answer_simply(field, "r" + std::to_string(field)));
  }
  ASSERT_TRUE(wait_for_field(5));
  terminal().type("part");
  ASSERT_TRUE(terminal().wait_for_cursor({field_row(5), field_column + 4}));
  // The key typed together with the break is typed ahead of the prompt:
  // it must not answer it.
  terminal().press({"C-c", "y"});
  ASSERT_TRUE(terminal().wait_for_text("Hit any key to return to system"))
      << terminal().screen().dump();
  const ScreenGrid grid = terminal().screen();
  EXPECT_EQ(grid.row_text(field_row(5)).substr(field_column - 1, 11), "part*Break*");
  EXPECT_EQ(grid.row_trimmed(field_row(5) + 1), "Hit any key to return to system");
  EXPECT_FALSE(grid.contains("MISSING"));
  EXPECT_TRUE(grid.contains("r4"));
  EXPECT_EQ(application_file(), records({"r1", "r2", "r3", "r4"}));

  EXPECT_FALSE(wait_until([&] { return terminal().ended(); }, 500ms))
      << "the key typed ahead answered the prompt";
  terminal().type("q");
  const auto status = terminal().wait_for_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(terminal().cursor().row, field_row(5) + 2);
  EXPECT_EQ(application_file(), records({"r1", "r2", "r3", "r4"}));
  expect_terminal_restored();
}

// Keys that a terminal driver would take for itself (suspend, quit, flow
// control) and keys sent as escape sequences with modifiers, as stored.
TEST_F(Answers, ControlAndModifiedKeysReachTheLine) {
  const std::vector<FieldCase> cases = {
      {"ctrl letters are characters",
       {key("C-a"), key("C-d"), key("C-o"), key("C-p"), key("C-q"), key("C-s"), key("C-v"),
        key("C-w"), key("C-x"), key("C-y"), key("C-z")},
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 0},
      {"ctrl+backslash is Right: a blank at the end", {text("ab"), key("C-\\")}, "ab ", 0},
      {"ctrl+left to the word, then overwrite", {text("ab, cd"), key("C-Left"), text("X")},
       "ab, Xd", 0},
      {"ctrl+end erases to the end", {text("hello world"), key("C-Left"), key("C-End")},
       "hello ", 5},
      {"function keys and up do nothing", {text("a"), key("F1"), key("Up"), key("F12"), text("b")},
       "ab", 0},
  };
  start();
  std::vector<std::string> stored;
  for (int field = 1; field <= field_count; ++field) {
    const bool has_case = field <= static_cast<int>(cases.size());
    const FieldCase c = has_case ? cases[static_cast<std::size_t>(field - 1)]
                                 : FieldCase{"plain", {text("p")}, "p", 0};
    SCOPED_TRACE(testing::Message() << "field " << field << ": " << c.name);
    ASSERT_TRUE(wait_for_field(field));
    ASSERT_NO_FATAL_FAILURE(run_steps(field, c.steps));
    std::optional<std::string> echo_wrong;
    ASSERT_TRUE(terminal().wait_for_screen([&](const ScreenGrid& grid) {
      echo_wrong = echo_mismatch(grid, field_row(field), c.stored, c.blanks_after);
      return !echo_wrong;
    })) << echo_wrong.value_or("");
    terminal().press({"Enter"});
    stored.push_back(c.stored);
  }
  const auto status = terminal().wait_for_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(application_file(), records(stored));
  expect_terminal_restored();
}

// With a board host of more than 24 characters the second closing line
// passes column 80 and goes on in the next row; the rest moves down a row.
TEST_F(Answers, ClosingTextWithALongBoardHostContinuesOnTheNextRow) {
  const std::string host = "a-very-long-board-host-name.example.org";
  write_file(dir_ / "answers.in", "1\r2\r3\r4\r5\r6\r7\r8\r9\r");
  ProgramOptions options;
  options.environment.push_back("QEVNET_BOARD_TELNET_HOST=" + host);
  options.input_prefix = "cat answers.in |";
  start(options);
  const auto status = terminal().wait_for_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  std::vector<std::string> rows = closing_rows();
  const std::string line_b = " or upload it to my bbs telnet://" + host + " in the QEV Application";
  rows[2] = line_b.substr(0, 80);
  rows.insert(rows.begin() + 3, line_b.substr(80));
  EXPECT_TRUE(screen_reads(terminal().screen(), rows)) << terminal().screen().dump();
  EXPECT_EQ(terminal().cursor(), (Cursor{9, 1}));
}

std::string closing_stream() {
  std::string text;
  const auto rows = closing_rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    text += rows[i] + (i + 1 == rows.size() ? std::string(10, ' ') : "") + "\r\n";
  }
  return text;
}

TEST_F(Answers, RedirectedInputAndOutput) {
  struct Case {
    const char* name;
    std::string input;
  };
  const std::vector<std::string> answers = {"a1", "b2", "", "d \"4\"", "e5", "f6", "g7", "h8", "i9"};
  std::string with_cr;
  std::string with_cr_lf;
  for (const auto& a : answers) {
    with_cr += a + "\r";
    with_cr_lf += a + "\r\n";
  }
  const Case cases[] = {{"CR ends a line", with_cr}, {"CR LF ends a line", with_cr_lf}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "QEVNET.DAT", form_file(labelled_form()));
    write_file(dir / "answers.in", c.input);
    ProgramOptions options;
    options.environment = test_settings_environment();
    options.input_prefix = "cat answers.in |";
    options.output_suffix = "> out.txt";
    TmuxTerminal run(dir.path(), options);
    const auto status = run.wait_for_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers));
    const std::string out = read_file(dir / "out.txt");
    EXPECT_NE(out.find(closing_stream()), std::string::npos) << out;
    EXPECT_EQ(run.stty_after(), run.stty_before());
  }
}

// The break with standard input a pipe and standard output a file: the
// marker goes to the file without a line end, and nothing waits for a key.
TEST_F(Answers, BreakWithRedirectedOutputWritesOnlyTheMarker) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  ChildSpec program;
  program.argv = {qevnet_binary().string()};
  program.environment = program_environment();
  program.working_directory = dir_.path();
  program.stdin_fd = pipe_fds[0];
  program.stdout_file = dir_ / "out.txt";
  program.stderr_file = dir_ / "stderr.txt";
  const pid_t pid = spawn_child(program);
  ::close(pipe_fds[0]);
  const std::string typed = "r1\rr2\rr3\rr4\r";
  ASSERT_EQ(::write(pipe_fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // Everything read, and the program asleep in its next read.
  const auto consumed = [&] {
    int waiting = -1;
    if (::ioctl(pipe_fds[1], FIONREAD, &waiting) != 0 || waiting != 0) return false;
    return process_state(pid) == 'S';
  };
  ASSERT_TRUE(wait_until(consumed));
  ASSERT_TRUE(holds_throughout(consumed, 300ms)) << "not still asleep a moment later";
  ::kill(pid, SIGINT);
  const auto status = wait_child(pid, 5s);
  ::close(pipe_fds[1]);
  ASSERT_TRUE(status) << "the program did not end after the break";
  EXPECT_EQ(*status, 0);
  const std::string out = read_file(dir_ / "out.txt");
  EXPECT_TRUE(out.ends_with("*Break*")) << out;
  EXPECT_EQ(out.find("Hit any key"), std::string::npos) << out;
  EXPECT_EQ(application_file(), records({"r1", "r2", "r3", "r4"}));
}

// The tests elsewhere replace the sync seam; this one watches the real
// system calls of a whole piped run: every descriptor that wrote to
// QEVNET.APP is synchronised (fsync or fdatasync, successfully) after its
// last write and before it is closed, and there is one.
TEST_F(Answers, TheApplicationFileReachesStableStorageBeforeItIsClosed) {
  std::string input;
  for (const auto& answer : answers_up_to(field_count)) input += answer + "\r";
  write_file(dir_ / "in.txt", input);
  ChildSpec program;
  program.argv = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=open,openat,creat,fsync,fdatasync,close,write,pwrite64,writev,pwritev",
                  "-o", (dir_ / "trace.txt").string(), qevnet_binary().string()};
  program.environment = program_environment();
  // LeakSanitizer cannot run under a tracer.
  std::erase_if(program.environment, [](const std::string& entry) { return entry.starts_with("ASAN_OPTIONS="); });
  program.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
  program.working_directory = dir_.path();
  program.stdin_file = dir_ / "in.txt";
  program.stdout_file = dir_ / "out.txt";
  program.stderr_file = dir_ / "stderr.txt";
  const auto status = wait_child(spawn_child(program), 60s);
  ASSERT_TRUE(status);
  ASSERT_EQ(*status, 0) << read_file(dir_ / "stderr.txt");
  ASSERT_EQ(application_file(), records(answers_up_to(field_count)));

  // Per descriptor open for writing on the file: synced since, records written since.
  struct Open {
    bool synced = false;
    bool wrote = false;
  };
  std::map<int, Open> open;
  int closed_synced_with_records = 0;
  std::istringstream trace(read_file(dir_ / "trace.txt"));
  const std::regex opened(R"re(open(at)?\(.*"(.*/)?QEVNET\.APP", (O_WRONLY|O_RDWR)[^)]*\) = (\d+))re");
  const std::regex call(R"re((fsync|fdatasync|close|p?writev?(64)?)\((\d+)[,)].* = (-?\d+))re");
  for (std::string line; std::getline(trace, line);) {
    std::smatch match;
    if (std::regex_search(line, match, opened)) {
      open[std::stoi(match[4])] = {};
    } else if (std::regex_search(line, match, call)) {
      const auto it = open.find(std::stoi(match[3]));
      if (it == open.end()) continue;
      const std::string name = match[1];
      const bool succeeded = std::stol(match[4]) >= 0;
      if (name.find("write") != std::string::npos && succeeded) {
        it->second.wrote = true;
        it->second.synced = false;
      } else if ((name == "fsync" || name == "fdatasync") && succeeded) {
        it->second.synced = true;
      } else if (name == "close") {
        EXPECT_TRUE(it->second.synced || !it->second.wrote) << "closed without a sync: " << line;
        if (it->second.synced && it->second.wrote) ++closed_synced_with_records;
        open.erase(it);
      }
    }
  }
  EXPECT_TRUE(open.empty()) << "a descriptor on the file was never closed";
  EXPECT_GE(closed_synced_with_records, 1) << read_file(dir_ / "trace.txt");
}

}  // namespace
}  // namespace qevnet::tests
