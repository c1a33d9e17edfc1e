#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "base/run_time_error.h"

namespace qevnet::console {
namespace {

struct Cursor {
  int row;
  int column;
};

TextScreen cleared() {
  TextScreen screen;
  clear_screen(screen);
  return screen;
}

std::string row_text(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen_columns; ++column) text += static_cast<char>(char_at(screen, row, column));
  return text;
}

void fill_row(TextScreen& screen, int row, char c, std::uint8_t attribute) {
  for (int column = 1; column <= screen_columns; ++column) {
    screen.cells[cell_offset(row, column)] = static_cast<std::uint8_t>(c);
    screen.cells[cell_offset(row, column) + 1] = attribute;
  }
}

TEST(TextScreen, ClearBlanksEveryCellAndHomesTheCursor) {
  TextScreen screen;
  screen.cells.fill(0x4E);
  screen.cursor_row = 12;
  clear_screen(screen);
  for (int i = 0; i < base::cell_memory_bytes; i += 2) {
    ASSERT_EQ(screen.cells[i], ' ') << i;
    ASSERT_EQ(screen.cells[i + 1], 0x07) << i;
  }
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_FALSE(screen.cursor_shown);
}

struct PrintCase {
  const char* name;
  Cursor start;
  int length;
  Cursor end;
  int first_row;  // where the text begins
};

TEST(TextScreen, PrintLineFitRule) {
  const PrintCase cases[] = {
      {"80 bytes fill one row", {1, 1}, 80, {2, 1}, 1},
      {"81 bytes spill one byte", {1, 1}, 81, {3, 1}, 1},
      {"10 bytes at column 75 move on", {5, 75}, 10, {7, 1}, 6},
      {"6 bytes at column 75 fit exactly", {5, 75}, 6, {6, 1}, 5},
      {"empty text", {5, 30}, 0, {6, 1}, 5},
      {"256 bytes never fit, but column 1 stays", {1, 1}, 256, {5, 1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = cleared();
    set_cursor(screen, c.start.row, c.start.column);
    print_line(screen, std::string(c.length, 'x'));
    EXPECT_EQ(screen.cursor_row, c.end.row);
    EXPECT_EQ(screen.cursor_column, c.end.column);
    if (c.length > 0) {
      const int column = c.first_row == c.start.row ? c.start.column : 1;
      EXPECT_EQ(char_at(screen, c.first_row, column), 'x');
    }
  }
}

TEST(TextScreen, SixBytesAtColumn75LeaveTheWrapPendingUntilTheLineEnd) {
  TextScreen screen = cleared();
  set_cursor(screen, 5, 75);
  for (char c : std::string("abcdef")) put_char(screen, static_cast<std::uint8_t>(c));
  EXPECT_EQ(screen.cursor_column, 81);
  EXPECT_EQ(char_at(screen, 5, 80), 'f');
  put_char(screen, 13);
  EXPECT_EQ(screen.cursor_row, 6);
  EXPECT_EQ(screen.cursor_column, 1);
}

TEST(TextScreen, LineEndOnRow24ScrollsTheWindowButNotRow25) {
  TextScreen screen = cleared();
  for (int row = 1; row <= 25; ++row) fill_row(screen, row, static_cast<char>('A' + row - 1), 0x1E);
  set_cursor(screen, 24, 1);
  new_line(screen);
  EXPECT_EQ(row_text(screen, 1), std::string(80, 'B'));
  EXPECT_EQ(row_text(screen, 23), std::string(80, 'X'));
  EXPECT_EQ(row_text(screen, 24), std::string(80, ' '));
  EXPECT_EQ(attribute_at(screen, 24, 1), 0x07);
  EXPECT_EQ(attribute_at(screen, 23, 1), 0x1E);
  EXPECT_EQ(row_text(screen, 25), std::string(80, 'Y'));
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 1);
}

TEST(TextScreen, TextOnRow25StaysThereAndItsLineEndScrolls) {
  TextScreen screen = cleared();
  fill_row(screen, 1, 'Q', 0x07);
  set_cursor(screen, 25, 10);
  print_line(screen, "footer");
  EXPECT_EQ(char_at(screen, 25, 10), 'f');
  EXPECT_EQ(row_text(screen, 1), std::string(80, ' '));  // row 1 scrolled away
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 1);
}

TEST(TextScreen, SetCursorRefusesOutOfRangeAndKeepsThePosition) {
  const Cursor refused[] = {{0, 10}, {26, 10}, {10, 0}, {10, 81}, {-1, 10}, {10, -1}, {256, 1}, {1, 256}, {300, 300}};
  for (const auto& target : refused) {
    SCOPED_TRACE(std::to_string(target.row) + "," + std::to_string(target.column));
    TextScreen screen = cleared();
    set_cursor(screen, 7, 9);
    try {
      set_cursor(screen, target.row, target.column);
      ADD_FAILURE() << "accepted";
    } catch (const base::RunTimeError& e) {
      EXPECT_EQ(e.code(), base::error::illegal_function_call);
    }
    EXPECT_EQ(screen.cursor_row, 7);
    EXPECT_EQ(screen.cursor_column, 9);
  }
  TextScreen screen = cleared();
  set_cursor(screen, 25, 10);
  EXPECT_EQ(screen.cursor_row, 25);
  set_cursor(screen, 24, 80);
  EXPECT_EQ(screen.cursor_column, 80);
}

TEST(TextScreen, TabStops) {
  struct TabCase {
    const char* name;
    int start_column;
    bool wrap_pending;
    Cursor end;
    int spaces;
  };
  const TabCase cases[] = {
      {"column 1 to 9", 1, false, {3, 9}, 8},
      {"column 5 to 9", 5, false, {3, 9}, 4},
      {"column 73 to 81", 73, false, {3, 81}, 8},
      {"column 80 writes one space", 80, false, {3, 81}, 1},
      {"wrap pending starts a new row", 80, true, {4, 9}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = cleared();
    fill_row(screen, 3, '.', 0x07);
    fill_row(screen, 4, '.', 0x07);
    set_cursor(screen, 3, c.start_column);
    if (c.wrap_pending) put_char(screen, 'z');
    put_char(screen, 9);
    EXPECT_EQ(screen.cursor_row, c.end.row);
    EXPECT_EQ(screen.cursor_column, c.end.column);
    const int row = c.end.row;
    const int first = c.wrap_pending ? 1 : c.start_column;
    for (int i = 0; i < c.spaces; ++i) EXPECT_EQ(char_at(screen, row, first + i), ' ');
  }
}

TEST(TextScreen, ControlBytesActAndOthersShowTheirGlyph) {
  TextScreen screen = cleared();
  set_cursor(screen, 5, 5);
  print_line(screen, std::string("a\x08" "b\x01\x1b", 5));
  EXPECT_EQ(row_text(screen, 5).substr(4, 5), std::string("a\x08" "b\x01\x1b", 5));
  set_cursor(screen, 5, 5);
  print_line(screen, "x\ry");
  EXPECT_EQ(char_at(screen, 5, 5), 'x');
  EXPECT_EQ(char_at(screen, 6, 1), 'y');
  set_cursor(screen, 9, 9);
  put_char(screen, 7);
  EXPECT_EQ(screen.bells_rung, 1u);
  EXPECT_EQ(screen.cursor_column, 9);
  put_char(screen, 11);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
}

TEST(TextScreen, CursorMoveBytesRespectTheWindowAndNeverScroll) {
  struct MoveCase {
    const char* name;
    Cursor start;
    std::uint8_t byte;
    Cursor end;
  };
  const MoveCase cases[] = {
      {"right", {5, 5}, 28, {5, 6}},         {"right at 80 wraps", {5, 80}, 28, {6, 1}},
      {"right at 80 on 24 stays", {24, 80}, 28, {24, 80}},
      {"left", {5, 5}, 29, {5, 4}},          {"left at 1 goes up", {5, 1}, 29, {4, 80}},
      {"left at 1 on row 1 stays", {1, 1}, 29, {1, 1}},
      {"up", {5, 5}, 30, {4, 5}},            {"up on row 1", {1, 5}, 30, {1, 5}},
      {"down", {5, 5}, 31, {6, 5}},          {"down on row 24", {24, 5}, 31, {24, 5}},
      {"down on row 25", {25, 5}, 31, {25, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = cleared();
    set_cursor(screen, c.start.row, c.start.column);
    put_char(screen, c.byte);
    EXPECT_EQ(screen.cursor_row, c.end.row);
    EXPECT_EQ(screen.cursor_column, c.end.column);
  }
}

TEST(TextScreen, EditingModeShowsControlBytesExceptCarriageReturn) {
  TextScreen screen = cleared();
  screen.editing_mode = true;
  set_cursor(screen, 3, 1);
  for (std::uint8_t b : {7, 9, 10, 12, 28, 29}) put_char(screen, b);
  EXPECT_EQ(char_at(screen, 3, 1), 7);
  EXPECT_EQ(char_at(screen, 3, 6), 29);
  EXPECT_EQ(screen.cursor_column, 7);
  EXPECT_EQ(screen.bells_rung, 0u);
  put_char(screen, 13);
  EXPECT_EQ(screen.cursor_row, 4);
}

TEST(TextScreen, KeyLine) {
  TextScreen screen = cleared();
  fill_row(screen, 25, '=', 0x4F);
  screen.key_line_on = true;
  set_cursor(screen, 4, 10);
  draw_key_line(screen);
  std::string expected(80, ' ');
  for (int key = 1; key <= 9; ++key) expected[(key - 1) * 8] = static_cast<char>('0' + key);
  expected[72] = '1';
  expected[73] = '0';
  EXPECT_EQ(row_text(screen, 25), expected);
  EXPECT_EQ(attribute_at(screen, 25, 2), 0x07);
  EXPECT_EQ(screen.cursor_row, 4);
  EXPECT_EQ(screen.cursor_column, 10);
  EXPECT_THROW(set_cursor(screen, 25, 1), base::RunTimeError);
  clear_screen(screen);
  EXPECT_EQ(row_text(screen, 25), expected);  // redrawn after a clear
  screen.key_line_on = false;
  draw_key_line(screen);
  EXPECT_EQ(row_text(screen, 25), std::string(80, ' '));  // the form's row does not come back
}

TEST(TextScreen, KeyLineStillOnAtTheEndIsBlanked) {
  TextScreen screen = cleared();
  screen.key_line_on = true;
  draw_key_line(screen);
  restore_at_end(screen);
  EXPECT_FALSE(screen.key_line_on);
  EXPECT_EQ(row_text(screen, 25), std::string(80, ' '));
  EXPECT_TRUE(screen.cursor_shown);
}

TEST(TextScreen, RawWritesKeepCursorAndPrintedTextUsesGrey) {
  TextScreen screen = cleared();
  for (int i = 0; i < base::cell_memory_bytes; i += 2) {
    screen.cells[i] = 0xB0;
    screen.cells[i + 1] = 0x1E;
  }
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
  set_cursor(screen, 4, 10);
  print_line(screen, "Ann");
  EXPECT_EQ(attribute_at(screen, 4, 10), 0x07);
  EXPECT_EQ(attribute_at(screen, 4, 13), 0x1E);
}

TEST(TextScreen, ConsoleWriteTreatsCrLfAsOneLineEnd) {
  TextScreen screen = cleared();
  set_cursor(screen, 5, 20);
  console_write(screen, "*Break*\r\nHit");
  EXPECT_EQ(char_at(screen, 5, 20), '*');
  EXPECT_EQ(char_at(screen, 6, 1), 'H');
  EXPECT_EQ(screen.cursor_row, 6);
  EXPECT_EQ(screen.cursor_column, 4);
}

// A row written whole: the text cut at column 80, blanks after it, one
// attribute throughout; the rows around it and the cursor untouched.
// The display looks again only at rows whose write count moved: every
// operation that changes a row's cells must count that row.
TEST(TextScreen, EveryRowAWriteChangesIsCounted) {
  const struct {
    const char* name;
    void (*apply)(TextScreen&);
  } operations[] = {
      {"print_line", [](TextScreen& s) { print_line(s, "Membership application, page one of one"); }},
      {"a long print_line", [](TextScreen& s) { print_line(s, std::string(130, '#')); }},
      {"put_char of a glyph", [](TextScreen& s) { put_char(s, 'x'); }},
      {"put_char of a line feed", [](TextScreen& s) { put_char(s, 10); }},
      {"put_char of a tab", [](TextScreen& s) { put_char(s, 9); }},
      {"new_line", [](TextScreen& s) { new_line(s); }},
      {"scroll_window", [](TextScreen& s) { scroll_window(s); }},
      {"clear_screen", [](TextScreen& s) { clear_screen(s); }},
      {"the key line on", [](TextScreen& s) { s.key_line_on = true; draw_key_line(s); }},
      {"the key line off", [](TextScreen& s) { s.key_line_on = false; draw_key_line(s); }},
      {"console_write", [](TextScreen& s) { console_write(s, "Saved.\r\nNext:\r\n"); }},
      {"restore_at_end", [](TextScreen& s) { restore_at_end(s); }},
      {"write_screen_row", [](TextScreen& s) { write_screen_row(s, 7, "a notice", 0x70); }},
      {"set_cursor to the last row, then a glyph",
       [](TextScreen& s) { s.key_line_on = false; set_cursor(s, 25, 80); put_char(s, '!'); put_char(s, '?'); }},
  };
  TextScreen screen = cleared();
  for (int round = 0; round < 3; ++round) {
    for (const auto& operation : operations) {
      SCOPED_TRACE(testing::Message() << operation.name << " in round " << round);
      const TextScreen before = screen;
      operation.apply(screen);
      for (int row = 1; row <= screen_rows; ++row) {
        const auto at = static_cast<std::size_t>(cell_offset(row, 1));
        const bool changed = !std::equal(screen.cells.begin() + at, screen.cells.begin() + at + screen_columns * 2,
                                         before.cells.begin() + at);
        const auto index = static_cast<std::size_t>(row - 1);
        if (changed) {
          EXPECT_NE(screen.row_writes[index], before.row_writes[index]) << "row " << row;
        }
      }
    }
    set_cursor(screen, 1 + round * 11, 1 + round * 30);
  }
}

// A viewer that takes the rows written now and then must be given exactly
// the rows whose count moved since it last took them, whether the writes
// in between went to one row (the short way) or to many, also when the
// counts wrap round; and no cell may have changed outside the columns it
// is given.
TEST(TextScreen, RowsWrittenSinceTheLastTakeAreExactlyThoseWhoseCountMoved) {
  std::mt19937 random(22);
  const auto write_somewhere = [&](TextScreen& s) {
    switch (random() % 9) {
      case 0: set_cursor(s, 1 + static_cast<int>(random() % 24), 1 + static_cast<int>(random() % 80)); break;
      case 1: print_line(s, std::string(random() % 120, 'p')); break;
      case 2: put_char(s, 10); break;
      case 3: write_screen_row(s, 1 + static_cast<int>(random() % 25), "notice", 0x70); break;
      case 4: note_rows_written(s, 1 + static_cast<int>(random() % 25), 1 + static_cast<int>(random() % 25)); break;
      case 5: scroll_window(s); break;
      case 6: step_back(s); put_char(s, ' '); step_back(s); break;  // a Backspace
      default: put_char(s, static_cast<std::uint8_t>('a' + random() % 26)); break;  // typing
    }
  };
  for (const std::uint32_t start : {0u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(start);
    TextScreen screen = cleared();
    screen.writes += start;  // a long run: the totals wrap round soon
    RowsSeen seen;
    take_rows_written(screen, seen);
    for (int take = 0; take < 3000; ++take) {
      const TextScreen before = screen;
      const auto writes = random() % 4 == 0 ? random() % 12 : random() % 3;
      for (unsigned i = 0; i < writes; ++i) write_somewhere(screen);
      std::uint32_t moved = 0;
      for (std::size_t at = 0; at < screen_rows; ++at) {
        if (screen.row_writes[at] != before.row_writes[at]) moved |= std::uint32_t{1} << at;
      }
      const RowsWritten written = take_rows_written(screen, seen);
      ASSERT_EQ(written.rows, moved) << "take " << take << " after " << writes << " writes";
      ASSERT_EQ(seen.row_writes, screen.row_writes);
      for (int row = 1; row <= screen_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
          if (char_at(screen, row, column) == char_at(before, row, column) &&
              attribute_at(screen, row, column) == attribute_at(before, row, column)) {
            continue;
          }
          ASSERT_TRUE(column >= written.first_column && column <= written.last_column)
              << "take " << take << ": row " << row << " column " << column << " changed outside columns "
              << written.first_column << ".." << written.last_column;
        }
      }
    }
  }
}

TEST(TextScreen, WriteRowFillsExactlyOneRow) {
  const std::string eighty(80, 'n');
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"empty", "", std::string(80, ' ')},
      {"79 bytes", std::string(79, 'n'), std::string(79, 'n') + " "},
      {"80 bytes", eighty, eighty},
      {"81 bytes", eighty + "X", eighty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextScreen screen = cleared();
    fill_row(screen, 24, 'a', 0x1E);
    set_cursor(screen, 3, 7);
    write_row(screen.cells, 25, c.text, 0x70);
    EXPECT_EQ(row_text(screen, 25), c.shown);
    for (int column = 1; column <= screen_columns; ++column) ASSERT_EQ(attribute_at(screen, 25, column), 0x70);
    EXPECT_EQ(row_text(screen, 24), std::string(80, 'a'));
    EXPECT_EQ(attribute_at(screen, 24, 80), 0x1E);
    EXPECT_EQ(screen.cursor_row, 3);
    EXPECT_EQ(screen.cursor_column, 7);
  }
}

}  // namespace
}  // namespace qevnet::console
