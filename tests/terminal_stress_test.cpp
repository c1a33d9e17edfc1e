// The terminal under strain: resizes, pastes, bursts of keys and hang-ups
// in the middle of an answer.
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/terminal_test.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;

// The plain form inside a double-line frame, so that every row and the
// last column hold glyphs that a redraw must bring back.
FormCells framed_form() {
  FormCells cells = labelled_form();
  for (int column = 1; column <= base::screen_columns; ++column) {
    cells.set(1, column, 0xCD, 0x1B);
    cells.set(base::screen_rows, column, 0xCD, 0x1B);
  }
  for (int row = 1; row <= base::screen_rows; ++row) {
    cells.set(row, 1, 0xBA, 0x1B);
    cells.set(row, base::screen_columns, 0xBA, 0x1B);
  }
  return cells;
}

class TerminalStress : public TerminalTest {
 protected:
  void SetUp() override { install_form(framed_form()); }

  // The remaining fields answered "aK" for field K.
  void answer_fields_from(int first) {
    for (int field = first; field <= field_count; ++field) {
      ASSERT_TRUE(wait_for_field(field)) << "field " << field;
      answer(std::string("a") + std::to_string(field));
    }
  }
  static std::vector<std::string> answers_from(int first) {
    std::vector<std::string> answers;
    for (int field = first; field <= field_count; ++field) answers.push_back(std::string("a") + std::to_string(field));
    return answers;
  }

  void expect_normal_end() {
    ASSERT_TRUE(terminal().wait_for_screen(
        [](const ScreenGrid& grid) { return screen_reads(grid, closing_rows()); }));
    const auto status = terminal().wait_for_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    expect_terminal_restored();
  }
};

TEST_F(TerminalStress, ResizeWhileTypingRedrawsTheWholeFormAndKeepsTheAnswer) {
  start();
  ASSERT_TRUE(wait_for_field(1));
  terminal().type("hello");
  ASSERT_TRUE(terminal().wait_for_cursor({field_row(1), field_column + 5}));
  terminal().resize(60, 20);
  terminal().resize(80, 25);

  // Expected: the form with the echo over it and the cursor after it.
  FormCells shown = framed_form();
  const std::string typed = "hello";
  for (std::size_t i = 0; i < typed.size(); ++i) {
    shown.set(field_row(1), field_column + static_cast<int>(i), static_cast<std::uint8_t>(typed[i]),
              0x07);
  }
  const bool redrawn = terminal().wait_for_screen(
      [&](const ScreenGrid& grid) { return form_mismatches(grid, shown).empty(); });
  EXPECT_TRUE(redrawn) << joined(form_mismatches(terminal().screen(), shown));
  EXPECT_TRUE(terminal().wait_for_cursor({field_row(1), field_column + 5}));

  terminal().type(" world");
  terminal().press({"Enter"});
  ASSERT_NO_FATAL_FAILURE(answer_fields_from(2));
  ASSERT_NO_FATAL_FAILURE(expect_normal_end());
  std::vector<std::string> answers = {"hello world"};
  for (const auto& a : answers_from(2)) answers.push_back(a);
  EXPECT_EQ(application_file(), records(answers));
}

struct PasteCase {
  int length;     // characters pasted into field 1 at once
  int kept;       // how many of them the answer holds
  bool bell;      // a refused rest rings the bell once
};

void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.length << " characters"; }

class Paste : public TerminalStress, public testing::WithParamInterface<PasteCase> {};

// A paste goes in 16 characters at a time: what fits in the line's 255
// bytes is kept; the run of 16 that would pass 255 is refused with the bell,
// and the rest of the paste with it, so that no answer is ever spliced and
// nothing of it reaches the next field. The screen shows exactly what is
// stored.
TEST_P(Paste, KeepsWhatFitsAndRefusesTheRest) {
  const PasteCase& c = GetParam();
  std::string paste;
  for (int i = 0; i < c.length; ++i) paste += static_cast<char>('a' + i % 26);
  start();
  ASSERT_TRUE(wait_for_field(1));
  terminal().type(paste);
  terminal().press({"Enter"});
  ASSERT_TRUE(wait_for_field(2));
  EXPECT_EQ(terminal().display("#{window_bell_flag}"), c.bell ? "1" : "0");
  // The echo as the applicant saw it: from column 10 of row 4 on, wrapping.
  std::string echo;
  const ScreenGrid grid = terminal().screen();
  for (int cell = 0; cell < 255; ++cell) {
    const int index = field_column - 1 + cell;
    const char32_t glyph = grid.at(field_row(1) + index / 80, index % 80 + 1).glyph;
    echo += glyph < 0x80 ? static_cast<char>(glyph) : '?';
  }
  ASSERT_NO_FATAL_FAILURE(answer_fields_from(2));
  ASSERT_NO_FATAL_FAILURE(expect_normal_end());

  const std::string first = paste.substr(0, static_cast<std::size_t>(c.kept));
  std::vector<std::string> answers = {first};
  for (const auto& a : answers_from(2)) answers.push_back(a);
  EXPECT_EQ(application_file(), records(answers));
  EXPECT_EQ(echo.substr(0, first.size()), first) << "the screen showed another line than was stored";
  if (c.kept < c.length) {
    EXPECT_NE(echo[first.size()], paste[first.size()]) << "more shown than stored: " << echo;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, Paste,
                         testing::Values(PasteCase{250, 250, false}, PasteCase{255, 255, false},
                                         PasteCase{256, 240, true}, PasteCase{275, 240, true},
                                         PasteCase{1000, 240, true}),
                         [](const testing::TestParamInfo<PasteCase>& info) {
                           return std::to_string(info.param.length) + "_characters";
                         });

// Keys faster than the program can draw them: all of them, in order.
TEST_F(TerminalStress, TwoHundredKeysSentAtOnceAreAllAppliedInOrder) {
  std::vector<std::string> keys;
  std::string typed;
  for (int i = 0; i < 150; ++i) {
    typed += static_cast<char>(i % 36 < 26 ? 'a' + i % 36 : '0' + i % 36 - 26);
    keys.emplace_back(1, typed.back());
  }
  for (int i = 0; i < 25; ++i) keys.emplace_back("Left");
  std::string overwritten;
  for (int i = 0; i < 25; ++i) {
    overwritten += static_cast<char>('A' + i);
    keys.emplace_back(1, overwritten.back());
  }
  ASSERT_EQ(keys.size(), 200u);
  start();
  ASSERT_TRUE(wait_for_field(1));
  terminal().press(keys);
  terminal().press({"Enter"});
  ASSERT_NO_FATAL_FAILURE(answer_fields_from(2));
  ASSERT_NO_FATAL_FAILURE(expect_normal_end());
  std::vector<std::string> answers = {typed.substr(0, 125) + overwritten};
  for (const auto& a : answers_from(2)) answers.push_back(a);
  EXPECT_EQ(application_file(), records(answers));
}

// The terminal window closed under the program: it ends by itself (no
// spinning on a dead terminal) and the answers given are in the file.
TEST_F(TerminalStress, ClosedTerminalEndsTheRunAndKeepsTheAnswersGiven) {
  ProgramOptions options;
  options.pane_closed_under_it = true;
  start(options);
  ASSERT_TRUE(wait_for_field(1));
  answer("one");
  ASSERT_TRUE(wait_for_field(2));
  answer("two");
  ASSERT_TRUE(wait_for_field(3));
  terminal().type("thr");
  ASSERT_TRUE(terminal().wait_for_cursor({field_row(3), field_column + 3}));
  const auto pid = terminal().program_pid();
  ASSERT_TRUE(pid);
  terminal().close_pane();
  const auto ended = [&] {
    const auto state = process_state(*pid);
    return !state || *state == 'Z';
  };
  ASSERT_TRUE(wait_until(ended, 5s)) << "the program is still running, state "
                                     << process_state(*pid).value_or('?');
  EXPECT_EQ(application_file(), records({"one", "two"}));
}

}  // namespace
}  // namespace qevnet::tests
