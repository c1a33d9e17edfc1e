// Random keys against the line editor model: whatever is typed, the line
// stays within 255 bytes and the screen shows exactly the line from its
// start cell, with the cursor on the cell of edit_cursor.
#include <gtest/gtest.h>

#include <random>

#include "console/line_editor.h"
#include "console/line_editor_test_support.h"

namespace qevnet::console {
namespace {

using namespace testing;

class RandomKeys {
 public:
  explicit RandomKeys(std::uint32_t seed) : random_(seed) {}

  // `character_share` of the keys deliver a character; a third of those come
  // from a few letters and separators so that word moves find words.
  Key next(double character_share) {
    if (chance(character_share)) {
      if (chance(0.33)) return codec::byte_key(static_cast<std::uint8_t>(wordy[pick(sizeof wordy - 1)]));
      return codec::byte_key(static_cast<std::uint8_t>(32 + pick(224)));
    }
    // Any byte below 32 or any key above 255.
    const int code = static_cast<int>(pick(32 + special_count));
    return static_cast<Key>(code < 32 ? code : 256 + code - 32);
  }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }

 private:
  static constexpr char wordy[] = "ab9 ,Z";
  static constexpr unsigned special_count = static_cast<unsigned>(Key::other) - 256 + 1;
  std::mt19937 random_;
};

int cursor_cell(const TextScreen& screen) { return cell_offset(screen.cursor_row, screen.cursor_column) / 2; }

// The picture while no typed characters are still gathered: the form up to
// the start cell, the line, then only form cells or blanks the line left.
// Returns the first cell that breaks it, or -1.
int first_wrong_cell(const LineEditor& editor, const TextScreen& screen, const CellMemory& form, int start) {
  const int end = start + editor.edit_length;
  const int window_end = cell_offset(TextScreen::window_bottom + 1, 1) / 2;
  for (int cell = 0; cell < window_end; ++cell) {
    const std::uint8_t ch = screen.cells[cell * 2];
    const std::uint8_t attribute = screen.cells[cell * 2 + 1];
    const bool as_form = ch == form[cell * 2] && attribute == form[cell * 2 + 1];
    const bool blank = ch == ' ' && attribute == plain_attribute;
    const bool right = cell < start ? as_form
                       : cell < end ? ch == editor.edit_text[cell - start] && attribute == plain_attribute
                                    : as_form || blank;
    if (!right) return cell;
  }
  return -1;
}

void expect_line_shown(const LineEditor& editor, const TextScreen& screen, const CellMemory& form, int start) {
  ASSERT_LE(screen.cursor_column, screen_columns);
  ASSERT_EQ(cursor_cell(screen), start + editor.edit_cursor);
  ASSERT_EQ(first_wrong_cell(editor, screen, form, start), -1)
      << "start cell " << start << ", length " << editor.edit_length;
}

struct RandomRun {
  bool from_console;
  double character_share;
};

TEST(LineEditorProperty, ScreenAlwaysShowsTheLine) {
  RandomKeys random(20240611);
  const RandomRun runs[] = {{true, 0.7}, {true, 0.97}, {false, 0.7}, {false, 0.97}};
  int longest = 0;
  for (const RandomRun& run : runs) {
    for (int entry = 0; entry < 5; ++entry) {
      TextScreen screen;
      CellMemory form;
      LineEditor editor;
      int start = 0;
      // Rows up to 20 leave room for 255 bytes without a scroll.
      const auto begin_on_fresh_form = [&] {
        screen = form_screen(1 + static_cast<int>(random.pick(20)), 1 + static_cast<int>(random.pick(80)));
        form = screen.cells;
        begin_entry(editor, screen);
        start = cursor_cell(screen);
      };
      begin_on_fresh_form();
      for (int step = 0; step < 1500; ++step) {
        const Key key = random.next(run.character_share);
        const auto where = [&] { return "step " + std::to_string(step) + " key " + std::to_string(static_cast<int>(key)); };
        const KeyOutcome outcome = handle_key(editor, screen, key, run.from_console);
        const bool more_waiting = random.chance(0.3);
        if (run.from_console && !more_waiting) flush_typeahead(editor, screen);
        ASSERT_LE(editor.edit_length, max_line_length) << where();
        ASSERT_LE(editor.edit_cursor, editor.edit_length) << where();
        ASSERT_LT(editor.typeahead_count, typeahead_limit + (run.from_console ? 1 : 0));
        longest = std::max<int>(longest, editor.edit_length);
        if (outcome == KeyOutcome::go_on) {
          if (editor.typeahead_count == 0) {
            ASSERT_NO_FATAL_FAILURE(expect_line_shown(editor, screen, form, start)) << where();
          }
          continue;
        }
        // Enter or a break: the gathered characters are in and the line is complete.
        ASSERT_EQ(editor.typeahead_count, 0);
        ASSERT_NO_FATAL_FAILURE(expect_line_shown(editor, screen, form, start)) << where();
        if (outcome == KeyOutcome::enter) {
          const int before = cursor_cell(screen);
          finish_entry(editor, screen);
          ASSERT_EQ(cursor_cell(screen), before);
          ASSERT_EQ(editor.edit_cursor, editor.edit_length);
        }
        begin_on_fresh_form();
      }
    }
  }
  EXPECT_EQ(longest, max_line_length);  // the runs did reach the limit
}

// Entries low on the screen scroll the window and may start on row 25;
// whatever happens the cursor stays on the screen and nothing is written
// outside the cell memory (the sanitizers watch that).
TEST(LineEditorProperty, EntriesNearTheBottomStayOnTheScreen) {
  RandomKeys random(77);
  for (int entry = 0; entry < 20; ++entry) {
    TextScreen screen = form_screen(21 + static_cast<int>(random.pick(5)), 1 + static_cast<int>(random.pick(80)));
    LineEditor editor;
    begin_entry(editor, screen);
    for (int step = 0; step < 1000; ++step) {
      const bool from_console = entry % 2 == 0;
      handle_key(editor, screen, random.next(0.9), from_console);
      if (from_console && !random.chance(0.3)) flush_typeahead(editor, screen);
      ASSERT_LE(editor.edit_length, max_line_length);
      ASSERT_GE(screen.cursor_row, 1);
      ASSERT_LE(screen.cursor_row, screen_rows);
      ASSERT_GE(screen.cursor_column, 1);
      ASSERT_LE(screen.cursor_column, screen_columns);
    }
  }
}

}  // namespace
}  // namespace qevnet::console
