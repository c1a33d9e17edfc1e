// A hundred runs started together in one directory, as on a board with many
// lines: most give nine answers of 100-255 bytes, so that they hold far more
// than 512 bytes when they close the file, and every fifth gives short ones
// that fit in 512. Most read piped input; three are typed in tmux panes at
// the same time. Ninety open the file at the same moment; the last piped
// ones start while those are running, and open it while others close it.
// Afterwards the application file is read back strictly: every run's nine
// records together, in field order, byte for byte what it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/form_cells.h"
#include "tests/support/held_lock.h"
#include "tests/support/process.h"
#include "tests/support/strict_records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_test.h"
#include "tests/support/tmux_terminal.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int run_count = 100;
constexpr int typed_run_count = 3;  // the last runs; the others are piped
constexpr int first_typed_run = run_count - typed_run_count;
constexpr std::size_t shortest_answer = 100;
constexpr std::size_t longest_answer = 255;
constexpr int late_run_count = 7;  // the last piped runs, started once the others go on
constexpr int first_late_run = first_typed_run - late_run_count;

// What `run` answers at `field`: whose it is first, so that a misplaced
// record tells, then printable ASCII (quotes and backslashes among it) to a
// length between 100 and 255 bytes that varies by run and field. Every tenth
// run gives both extremes; every fifth (of the others) only whose it is,
// nine records well within 512 bytes. The closing quote keeps tmux from
// taking a last ';' as the end of its command.
std::string answer_of(int run, int field) {
  if (run % 5 == 2) return "run " + std::to_string(run) + " field " + std::to_string(field) + " \"";
  const auto spread = static_cast<std::size_t>(run * 53 + field * 29) % (longest_answer - shortest_answer + 1);
  std::size_t length = shortest_answer + spread;
  if (run % 10 == 0 && field == 1) length = shortest_answer;
  if (run % 10 == 0 && field == field_count) length = longest_answer;
  std::string text = "run " + std::to_string(run) + " field " + std::to_string(field) + " \"";
  for (std::size_t i = 0; text.size() + 1 < length; ++i) {
    text += static_cast<char>(' ' + (static_cast<std::size_t>(run * 7 + field * 13) + i * 31) % 95);
  }
  return text + '"';
}

// The test locks the application file as another program may (HeldLock): a
// run waits for the lock when it opens the file (before it paints the form)
// and when it closes it, so holding the lock and then letting go makes the
// runs waiting there go on from the same moment.
class ManyRunsAtOnce : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto* name : {"runs", "io", "pane1", "pane2", "pane3"}) {
      std::filesystem::create_directory(dir_ / name);
    }
    std::filesystem::copy_file(sample_form_path(), runs_ / "QEVNET.DAT");
  }

  void TearDown() override {
    if (!HasFailure()) return;
    for (std::size_t k = 0; k < panes_.size(); ++k) {
      try {
        std::cerr << "pane " << k + 1 << " at the end of the test:\n" << panes_[k]->screen().dump()
                  << "its standard error:\n" << panes_[k]->error_output() << "\n";
      } catch (const std::exception& error) {
        std::cerr << "pane " << k + 1 << ": no screen: " << error.what() << "\n";
      }
    }
  }

  std::filesystem::path io(int run, std::string_view what) const {
    return dir_ / "io" / ("run" + std::to_string(run) + "." + std::string(what));
  }

  // Standard input from a file of the nine answers, each ended by CR;
  // standard output and error to files; no controlling terminal.
  pid_t start_piped_run(int run) const {
    std::string input;
    for (int field = 1; field <= field_count; ++field) input += answer_of(run, field) + "\r";
    write_file(io(run, "in"), input);
    ChildSpec program;
    program.argv = {qevnet_binary().string()};
    program.environment = program_environment();
    program.working_directory = runs_;
    program.stdin_file = io(run, "in");
    program.stdout_file = io(run, "out");
    program.stderr_file = io(run, "err");
    return spawn_child(program);
  }

  // The pane's own files (socket, wrapper, recorded settings) stay in its
  // directory; the subshell changes directory for the program alone.
  void start_typed_run(int pane) {
    ProgramOptions options;
    options.environment = test_settings_environment();
    options.input_prefix = "( cd ";
    options.input_prefix += shell_quote(runs_.string());
    options.input_prefix += " &&";
    options.output_suffix = ")";
    panes_.push_back(std::make_unique<TmuxTerminal>(dir_ / ("pane" + std::to_string(pane)), options));
  }

  TempDir dir_;
  std::filesystem::path runs_ = dir_ / "runs";  // the one directory all runs share
  std::vector<std::unique_ptr<TmuxTerminal>> panes_;
};

TEST_F(ManyRunsAtOnce, AHundredRunsAtOnceKeepEachRunsNineRecordsTogetherAndIntact) {
  // Every wait below shares one budget, well inside the test's timeout.
  const auto deadline = Clock::now() + 45s;
  const auto remaining = [&] {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()), 1ms);
  };
  const std::string earlier = "an applicant of an earlier day";
  write_file(runs_ / "QEVNET.APP", records({earlier}));

  // Every run starts while the lock is held, so that all of them open the
  // file at once, however long starting them took.
  HeldLock start_gate(runs_ / "QEVNET.APP", remaining());
  for (int pane = 1; pane <= typed_run_count; ++pane) start_typed_run(pane);
  std::vector<pid_t> piped;
  for (int run = 0; run < first_late_run; ++run) piped.push_back(start_piped_run(run));
  start_gate.release();
  for (int run = first_late_run; run < first_typed_run; ++run) piped.push_back(start_piped_run(run));

  // The applicants type field by field, one pane after the other.
  for (int field = 1; field <= field_count; ++field) {
    for (int k = 0; k < typed_run_count; ++k) {
      TmuxTerminal& pane = *panes_[static_cast<std::size_t>(k)];
      ASSERT_TRUE(pane.wait_for_cursor({field_row(field), field_column}, remaining()))
          << "pane " << k + 1 << " never reached field " << field;
      pane.type(answer_of(first_typed_run + k, field));
      if (field < field_count) pane.press({"Enter"});
    }
  }
  // The last Enters close the file at the same moment: each pane waits for
  // the lock (and says so) until the test lets go.
  {
    HeldLock close_gate(runs_ / "QEVNET.APP", remaining());
    for (const auto& pane : panes_) pane->press({"Enter"});
    for (std::size_t k = 0; k < panes_.size(); ++k) {
      ASSERT_TRUE(panes_[k]->wait_for_text("Saving your answers", remaining()))
          << "pane " << k + 1 << " does not wait for the lock at its close";
    }
  }

  for (int run = 0; run < first_typed_run; ++run) {
    const auto status = wait_child(piped[static_cast<std::size_t>(run)], remaining());
    ASSERT_TRUE(status) << "run " << run << " did not end";
    EXPECT_EQ(*status, 0) << "run " << run << ", standard error: " << read_file(io(run, "err"));
  }
  for (int k = 0; k < typed_run_count; ++k) {
    TmuxTerminal& pane = *panes_[static_cast<std::size_t>(k)];
    const auto status = pane.wait_for_exit(remaining());
    ASSERT_TRUE(status) << "pane " << k + 1 << " did not end";
    EXPECT_EQ(*status, 0) << "pane " << k + 1;
    EXPECT_FALSE(pane.stty_before().empty());
    EXPECT_EQ(pane.stty_after(), pane.stty_before()) << "pane " << k + 1;
  }

  const auto file = read_records_strictly(read_file(runs_ / "QEVNET.APP"));
  ASSERT_EQ(file.fault, "");
  ASSERT_EQ(file.answers.size(), static_cast<std::size_t>(1 + run_count * field_count));
  EXPECT_EQ(file.answers.front(), earlier);

  std::map<std::string, std::pair<int, int>> whose;  // answer -> run, field
  for (int run = 0; run < run_count; ++run) {
    for (int field = 1; field <= field_count; ++field) whose[answer_of(run, field)] = {run, field};
  }
  std::vector<int> times_seen(run_count, 0);
  for (std::size_t first = 1; first < file.answers.size(); first += field_count) {
    const auto found = whose.find(file.answers[first]);
    ASSERT_NE(found, whose.end()) << "record " << first + 1 << " is no run's answer: " << file.answers[first];
    const auto [run, field] = found->second;
    ASSERT_EQ(field, 1) << "record " << first + 1 << ", where a run's records begin, is field " << field
                        << " of run " << run;
    ++times_seen[static_cast<std::size_t>(run)];
    for (int next = 2; next <= field_count; ++next) {
      EXPECT_EQ(file.answers[first + static_cast<std::size_t>(next - 1)], answer_of(run, next))
          << "run " << run << ", field " << next;
    }
  }
  for (int run = 0; run < run_count; ++run) {
    EXPECT_EQ(times_seen[static_cast<std::size_t>(run)], 1) << "run " << run;
  }
}

// The reader the test above relies on: it must refuse every way a record
// can be broken, and take a quote inside an answer as part of it.
TEST(StrictRecordReader, TakesOnlyWholeQuotedRecordsEndedByCrLf) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> answers;  // when it is read
    bool faulty;
  };
  const Case cases[] = {
      {"empty file", "", {}, false},
      {"two records, quotes inside", "\"say \"hi\"\"\r\n\"\"\r\n", {"say \"hi\"", ""}, false},
      {"no line end at the end", "\"a\"\r\n\"b\"", {}, true},
      {"bare LF", "\"a\"\n", {}, true},
      {"bare CR inside", "\"a\rb\"\r\n", {}, true},
      {"no opening quote", "a\"\r\n", {}, true},
      {"no closing quote", "\"a\r\n", {}, true},
      {"a lone quote", "\"\r\n", {}, true},
      {"end mark behind the records", "\"a\"\r\n\x1A", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = read_records_strictly(c.file);
    EXPECT_EQ(!read.fault.empty(), c.faulty) << read.fault;
    if (!c.faulty) {
      EXPECT_EQ(read.answers, c.answers);
    }
  }
}

}  // namespace
}  // namespace qevnet::tests
