/*
 * Drives read_line with scripted keys over a screen prefilled with a form, then checks the
 * returned line, the cells, the cursor and the bells. Keys given to type() arrive with nothing
 * queued behind them, so on the console each character goes in before the next wait; keys given to
 * burst() are queued together and gather into runs. The keyboard records the screen at each wait,
 * so waits[i] shows the state after i keys. Scripts that run dry end in OutOfKeys on the console
 * and in error 62 from redirected input, which lets a test look at an unfinished entry.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include "console/line_editor_test_support.h"
#include "base/run_time_error.h"

namespace qevnet::console {
namespace {

using namespace testing;
using codec::byte_key;
using codec::function_key;

// Types every key slowly at row 4, column 10 of the form and returns the line.
std::string enter_slowly(TextScreen& screen, const Keys& script) {
  // The script has to end in Enter: a break would make value() throw, and running out of keys
  // throws from read_line.
  ScriptedKeyboard keyboard(screen);
  keyboard.type(script);
  return read_line(screen, keyboard, "", false).value();
}

// One script with its expected result. The picture usually runs one cell past the text, so a write
// beyond the line's own cells shows up as a missing dot.
struct EditCase {
  const char* name;
  Keys script;       // Enter is the last key
  std::string line;  // what the entry stores
  std::string shown; // cells from (4,10); a dot is the untouched form
  int bells = 0;
};

TEST(LineEditor, EditsStoreTheLineAndShowItOverTheForm) {
  // Two cases traced: in "ab, cd" the c is at position 4, so Ctrl+Right from 0 and an X give "ab,
  // Xd". With the cursor at 2 of ten digits, Tab in overwrite mode blanks positions 2 to 7, X
  // replaces the 8 and the 9 stays, so the length is still 10.
  const std::vector<EditCase> cases = {
      {"enter at once", keys("\r"), "", "....."},
      {"three letters over the form", keys("ABC\r"), "ABC", "ABC.."},
      {"backspace twice blanks the cells", keys("ABCD\b\b\r"), "AB", "AB  ."},
      {"right at the end adds blanks", keys("AB", Key::right, Key::right, "\r"), "AB  ", "AB  ."},
      {"home then overwrite", keys("AB", Key::home, "X\r"), "XB", "XB.."},
      {"home, insert, then insert", keys("AB", Key::home, Key::insert, "X\r"), "XAB", "XAB."},
      {"a move turns insert off", keys("AB", Key::insert, Key::left, "X\r"), "AX", "AX.."},
      {"backspace at 0 deletes the first byte", keys("ABC", Key::home, "\b\r"), "BC", "BC ."},
      {"backspace on an empty line", keys("\b\r"), "", "..."},
      {"delete at the end does nothing", keys("ABC", Key::del, "\r"), "ABC", "ABC."},
      {"delete in the middle", keys("ABC", Key::home, Key::del, "\r"), "BC", "BC ."},
      {"tab at 0 adds eight blanks", keys("\tX\r"), "        X", "        X."},
      {"tab at 3 adds five blanks", keys("ABC\tX\r"), "ABC     X", "ABC     X."},
      {"tab in overwrite keeps the length",
       keys("0123456789", Key::home, Key::right, Key::right, "\tX\r"), "01      X9", "01      X9."},
      {"ctrl+right from the first byte goes to the c", keys("ab, cd", Key::home, Key::ctrl_right, "X\r"),
       "ab, Xd", "ab, Xd."},
      {"ctrl+right from the c goes to the end",
       keys("ab, cd", Key::home, Key::ctrl_right, Key::ctrl_right, "X\r"), "ab, cdX", "ab, cdX."},
      {"ctrl+left from the end goes to the c", keys("ab, cd", Key::ctrl_left, "X\r"), "ab, Xd", "ab, Xd."},
      {"ctrl+left twice goes to 0", keys("ab, cd", Key::ctrl_left, Key::ctrl_left, "X\r"), "Xb, cd",
       "Xb, cd."},
      {"ctrl+b and ctrl+f are the word moves", keys("ab, cd", "\x02\x02\x06", "X\r"), "ab, Xd", "ab, Xd."},
      {"esc blanks the line", keys("ABCDE\x1b\r"), "", "     ."},
      {"ctrl+u blanks the line", keys("ABCDE\x15Z\r"), "Z", "Z    ."},
      {"ctrl+end erases to the end", keys("ABCDE", Key::home, Key::right, Key::ctrl_end, "\r"), "A",
       "A    ."},
      {"ctrl+a is stored as byte 1", keys("\x01\r"), "\x01", "\x01."},
      {"function keys do nothing", keys("A", function_key(1), function_key(12), "\r"), "A", "A.."},
      {"up and down ring the bell", keys("A", Key::up, Key::down, "\r"), "A", "A..", 2},
      {"ctrl+j does nothing but switch insert off", keys("AB", Key::home, Key::insert, "\nX\r"), "XB", "XB."},
      {"trailing blanks stay", keys("A  \r"), "A  ", "A  ."},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = form_screen();
    EXPECT_EQ(enter_slowly(screen, c.script), c.line);
    // Cells the text has left must be blank, not the form again: "ABCD" with two Backspaces shows
    // "AB", two blanks and then the untouched form.
    expect_shown(screen.cells, 4, 10, c.shown);
    EXPECT_EQ(screen.bells_rung, static_cast<unsigned>(c.bells));
    // The entry stood on row 4, so the line end after Enter puts the cursor at the start of row 5.
    EXPECT_EQ(screen.cursor_row, 5);
    EXPECT_EQ(screen.cursor_column, 1);
    EXPECT_FALSE(screen.editing_mode);
    EXPECT_FALSE(screen.cursor_shown);
  }
}

struct KeyCase {
  const char* name;
  Key key;
  std::string line;  // after "abcd", Left, Left, Insert, the key, "Z", Enter
  int bells = 0;
};

// Every row of the key table, from the middle of a line in insert mode, so
// that the Z typed afterwards shows where the cursor went and whether
// insert mode survived.
TEST(LineEditor, KeyTable) {
  // The key under test finds the cursor on the c at position 2 with insert mode on. "abZcd"
  // therefore means that neither changed. Equal results can have different causes: "abZd" comes
  // from Delete removing the c before an inserted Z, but after Insert or Ctrl+J from Z overwriting
  // the c. Likewise "aZcd" is an insertion after Backspace and an overwrite after Left.
  const std::vector<KeyCase> cases = {
      {"a character", byte_key('x'), "abxZcd"},
      {"byte 255", byte_key(255), "ab\xffZcd"},
      {"ctrl+a", byte_key(1), "ab\x01Zcd"},
      {"ctrl+d", byte_key(4), "ab\x04Zcd"},
      {"ctrl+z", byte_key(26), "ab\x1aZcd"},
      {"byte 127", byte_key(127), "ab\x7fZcd"},
      {"backspace", byte_key(8), "aZcd"},
      {"delete", Key::del, "abZd"},
      {"tab", byte_key(9), "ab      Zcd"},
      {"insert", Key::insert, "abZd"},
      {"ctrl+r", byte_key(18), "abZd"},
      {"left", Key::left, "aZcd"},
      {"ctrl+]", byte_key(29), "aZcd"},
      {"right", Key::right, "abcZ"},
      {"ctrl+\\", byte_key(28), "abcZ"},
      {"home", Key::home, "Zbcd"},
      {"ctrl+k", byte_key(11), "Zbcd"},
      {"end", Key::end, "abcdZ"},
      {"ctrl+n", byte_key(14), "abcdZ"},
      {"ctrl+left", Key::ctrl_left, "Zbcd"},
      {"ctrl+right", Key::ctrl_right, "abcdZ"},
      {"ctrl+end", Key::ctrl_end, "abZ"},
      {"ctrl+e", byte_key(5), "abZ"},
      {"esc", byte_key(27), "Z"},
      {"ctrl+j", byte_key(10), "abZd"},
      {"ctrl+t", byte_key(20), "abZcd"},
      {"f1", function_key(1), "abZcd"},
      {"f10", function_key(10), "abZcd"},
      {"f12", function_key(12), "abZcd"},
      {"up", Key::up, "abZcd", 1},
      {"down", Key::down, "abZcd", 1},
      {"ctrl+home", Key::ctrl_home, "abZcd", 1},
      {"ctrl+pgdn", Key::ctrl_page_down, "abZcd", 1},
      {"ctrl+g", byte_key(7), "abZcd", 1},
      {"ctrl+l", byte_key(12), "abZcd", 1},
      {"ctrl+^", byte_key(30), "abZcd", 1},
      {"ctrl+_", byte_key(31), "abZcd", 1},
      {"ctrl+2", byte_key(0), "abZcd", 1},
      {"pgup", Key::page_up, "abZcd", 1},
      {"pgdn", Key::page_down, "abZcd", 1},
      {"ctrl+pgup", Key::ctrl_page_up, "abZcd", 1},
      {"shift+tab", Key::shift_tab, "abZcd", 1},
      {"shift+f5", Key::modified_function, "abZcd", 1},
      {"alt+a", Key::alt_letter, "abZcd", 1},
      {"alt+1", Key::alt_digit, "abZcd", 1},
      {"a character code page 437 lacks", Key::unrepresentable, "abZcd", 1},
      {"any other key", Key::other, "abZcd"},
      {"a stray pause", Key::pause, "abZcd"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = form_screen();
    const std::string line =
        enter_slowly(screen, keys("abcd", Key::left, Key::left, Key::insert, c.key, "Z\r"));
    EXPECT_EQ(line, c.line);
    // The stored line serves as its own picture, so control bytes must appear in the cells as
    // themselves. None of these lines may contain a dot, which would stand for the untouched form.
    expect_shown(screen.cells, 4, 10, c.line);
    EXPECT_EQ(screen.bells_rung, static_cast<unsigned>(c.bells));
  }
}

TEST(LineEditor, CursorIsShownInTheModesShapeOnlyWhileWaiting) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen);
  keyboard.type(keys("A", Key::insert, "B", Key::insert, "\r"));
  read_line(screen, keyboard, "", false);
  ASSERT_EQ(keyboard.waits.size(), 5u);
  // A wait shows the mode set by the keys before it: the first Insert is key 1, so its shape
  // appears at wait 2, lasts through the B, and is gone at wait 4 after the second Insert.
  const CursorShape expected[] = {normal_cursor_shape, normal_cursor_shape, insert_cursor_shape,
                                  insert_cursor_shape, normal_cursor_shape};
  for (std::size_t i = 0; i < keyboard.waits.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(keyboard.waits[i].cursor_shown);
    EXPECT_EQ(keyboard.waits[i].shape, expected[i]);
  }
  EXPECT_FALSE(screen.cursor_shown);
}

TEST(LineEditor, FullLineRefusesWhatWouldMakeItLonger) {
  struct Case {
    const char* name;
    Keys extra;
    std::string tail;  // the stored line's last bytes
    int bells;
  };
  // Overwriting inside a full line keeps its length at 255 and is accepted without a bell.
  // Whatever would need a 256th byte rings once and leaves the text alone, including the blank
  // that Right would add.
  const std::vector<Case> cases = {
      {"one more character", keys("x"), "a", 1},
      {"right at the end", keys(Key::right), "a", 1},
      {"tab at the end", keys("\t"), "a", 1},
      {"overwrite inside still replaces", keys(Key::left, "x"), "x", 0},
      {"insert inside is refused", keys(Key::left, Key::insert, "x"), "a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = form_screen();
    const std::string line = enter_slowly(screen, keys(repeat("a", 255), c.extra, "\r"));
    ASSERT_EQ(line.size(), 255u);
    // Only the last byte is compared, since the extra keys act at or next to the end of the line.
    EXPECT_EQ(line.back(), c.tail.back());
    EXPECT_EQ(screen.bells_rung, static_cast<unsigned>(c.bells));
  }
}

TEST(LineEditor, BurstOfSixteenGoesInAsOneRefresh) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen);
  keyboard.burst(keys("ABCDEFGHIJKLMNOP")).type(keys("\r"));
  EXPECT_EQ(read_line(screen, keyboard, "", false), "ABCDEFGHIJKLMNOP");
  // Sixteen characters and Enter make 17 waits. The sixteenth does not put the run in by itself on
  // the console; that happens before the last wait, when no key is queued behind it.
  ASSERT_EQ(keyboard.waits.size(), 17u);
  for (int i = 1; i < 16; ++i) {
    SCOPED_TRACE(i);
    expect_shown(keyboard.waits[i].cells, 4, 10, "................");
    EXPECT_EQ(keyboard.waits[i].column, 10);
  }
  expect_shown(keyboard.waits[16].cells, 4, 10, "ABCDEFGHIJKLMNOP.");
  // The run starts in column 10 and is 16 cells long, so the cursor stands in column 26.
  EXPECT_EQ(keyboard.waits[16].column, 26);
}

TEST(LineEditor, SeventeenthCharacterPutsTheSixteenIn) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen);
  keyboard.burst(keys("ABCDEFGHIJKLMNOPQR")).type(keys("\r"));
  EXPECT_EQ(read_line(screen, keyboard, "", false), "ABCDEFGHIJKLMNOPQR");
  // At wait 16 all sixteen are still gathered because Q is queued. Taking Q puts them in, which
  // wait 17 shows, with Q itself still gathered. The wait for Enter finds nothing queued, so Q and
  // R go in before it.
  expect_shown(keyboard.waits[16].cells, 4, 10, "................");
  expect_shown(keyboard.waits[17].cells, 4, 10, "ABCDEFGHIJKLMNOP...");
  expect_shown(keyboard.waits[18].cells, 4, 10, "ABCDEFGHIJKLMNOPQR.");
}

TEST(LineEditor, RunThatWouldPassTheLimitIsRefusedWhole) {
  struct Case {
    const char* name;
    int length;      // typed slowly first, then Home and Insert
    Keys burst;
    std::string head;  // the stored line's first bytes
    int bells;
  };
  // Insert mode at position 0 makes the whole run add to the length: 250 + 8 is 258 and refused,
  // 250 + 5 is exactly 255 and accepted, 245 + 16 is 261 and refused. Q alone would have fitted
  // into 246 bytes.
  const std::vector<Case> cases = {
      {"eight that would partly fit", 250, repeat("x", 8), "a", 1},
      {"five that fit exactly", 250, repeat("x", 5), "xxxxxa", 0},
      // The first 16 go in as one run when the 17th arrives and are refused;
      // the 17th, of the same burst, is refused with them.
      {"seventeen near the limit", 245, keys(repeat("x", 16), "Q"), "aa", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = form_screen();
    ScriptedKeyboard keyboard(screen);
    keyboard.type(keys(repeat("a", c.length), Key::home, Key::insert)).burst(c.burst).type(keys("\r"));
    const std::string line = read_line(screen, keyboard, "", false).value();
    EXPECT_EQ(line.substr(0, c.head.size()), c.head);
    EXPECT_LE(line.size(), 255u);
    // The Q dropped after the refusal must not ring a second time.
    EXPECT_EQ(screen.bells_rung, static_cast<unsigned>(c.bells));
  }
}

// A paste that does not fit keeps what went in before the refused run and
// nothing after it, however short the burst's last run is: never a splice.
TEST(LineEditor, ATooLongPasteIsNeverStoredSpliced) {
  std::string pasted;
  // Fifteen runs of 16 make 240 bytes. The sixteenth would bring 256, so it is refused, and the 19
  // characters behind it are dropped although some of them would fit.
  for (int i = 0; i < 275; ++i) pasted += static_cast<char>('a' + i % 26);
  for (const bool console : {true, false}) {
    SCOPED_TRACE(console ? "pasted on the console" : "from redirected input");
    TextScreen screen = form_screen();
    ScriptedKeyboard keyboard(screen, console);
    // The pause after the burst ends the refusal, so Z goes in as byte 241. Redirected input has
    // no pauses; there only a byte that is not a character ends the refusal, and here that is the
    // Enter.
    if (console) {
      keyboard.burst(keys(pasted)).type(keys("Z", "\r"));  // typed after the paste: it goes in
    } else {
      keyboard.type(keys(pasted, "\r"));
    }
    const std::string expected = pasted.substr(0, 240) + (console ? "Z" : "");
    EXPECT_EQ(read_line(screen, keyboard, "", false), expected);
    EXPECT_EQ(screen.bells_rung, 1u);
  }
}

TEST(LineEditor, CharactersQueuedBeforeAnEditingKeyGoInFirst) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen);
  // Home puts "abc" in and moves to 0, Backspace first lets X overwrite the a and then deletes it,
  // leaving "bc", and Enter brings in the Y gathered after End. Acting on a key before its
  // gathered characters would give another line.
  keyboard.burst(keys("abc", Key::home, "X", "\b", Key::end, "Y\r"));
  EXPECT_EQ(read_line(screen, keyboard, "", false), "bcY");
  expect_shown(screen.cells, 4, 10, "bcY.");
}

TEST(LineEditor, AnswerCrossingTheRowEnd) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen);
  // Columns 10 to 80 hold 71 bytes, so the 72nd is the first on row 5 and the two Backspaces cross
  // the row end backwards.
  keyboard.type(keys(repeat("a", 72), "\b\b\r"));
  EXPECT_EQ(read_line(screen, keyboard, "", false), std::string(70, 'a'));
  const auto& waits = keyboard.waits;
  ASSERT_EQ(waits.size(), 75u);
  EXPECT_EQ(waits[71].row, 5);  // 71 bytes end in column 80: the cursor shows on the next row
  EXPECT_EQ(waits[71].column, 1);
  EXPECT_EQ(waits[72].row, 5);
  EXPECT_EQ(waits[72].column, 2);
  EXPECT_EQ(waits[73].row, 5);  // one Backspace: the end of the text, column 1 of row 5
  EXPECT_EQ(waits[73].column, 1);
  EXPECT_EQ(waits[74].row, 4);  // a second: column 80 of the first row
  EXPECT_EQ(waits[74].column, 80);
  // Both cells that lost a byte are blank, one on each row, and the cell after them still shows
  // the form.
  expect_shown(screen.cells, 4, 80, "  .");
}

TEST(LineEditor, TextEndingInColumnEightyBlanksTheNextCell) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen);
  keyboard.type(keys(repeat("a", 71)));
  // Running out of keys stops the entry without Enter, so the cursor and cells checked below are
  // those of the last wait.
  EXPECT_THROW(read_line(screen, keyboard, "", false), OutOfKeys);
  EXPECT_EQ(screen.cursor_row, 5);
  EXPECT_EQ(screen.cursor_column, 1);
  // The blank is row 5, column 1: it holds no text, yet the cursor moved onto it and cleared it.
  expect_shown(screen.cells, 4, 80, "a .");
}

TEST(LineEditor, TextEndingInColumnEightyOfRowTwentyFourScrolls) {
  // Row 24 is the last row that scrolls, so the cursor needs a new row after byte 71, and the text
  // moves up to row 23 with the cursor.
  TextScreen screen = form_screen(24, 10);
  ScriptedKeyboard keyboard(screen);
  keyboard.type(keys(repeat("a", 71)));
  EXPECT_THROW(read_line(screen, keyboard, "", false), OutOfKeys);
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 1);
  // The picture starts in column 9 to show that the form cell before the line scrolled up together
  // with it.
  expect_shown(screen.cells, 23, 9, "." + std::string(71, 'a'));
  EXPECT_EQ(char_at(screen, 24, 1), ' ');
  EXPECT_EQ(char_at(screen, 24, 2), ' ');  // the scroll blanked the new bottom row
  // Row 25 lies outside the scrolling rows and must keep the form.
  expect_shown(screen.cells, 25, 1, "..........");
}

TEST(LineEditor, EnterOnTheFirstRowOfTwoRowText) {
  TextScreen screen = form_screen();
  EXPECT_EQ(enter_slowly(screen, keys(repeat("a", 75), Key::home, "\r")), std::string(75, 'a'));
  // The line end counts from the row where Enter was pressed, not from the end of the text. After
  // Home that is row 4, so the cursor lands on row 5, where the last four of the 75 bytes stand.
  EXPECT_EQ(screen.cursor_row, 5);
  EXPECT_EQ(screen.cursor_column, 1);
}

TEST(LineEditor, StayOnLineKeepsTheCursorWhereEnterWasPressed) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen);
  keyboard.type(keys("abc", Key::left, "\r"));
  EXPECT_EQ(read_line(screen, keyboard, "", true), "abc");
  EXPECT_EQ(screen.cursor_row, 4);
  // Left put the cursor on the c, in column 12. finish_entry moves to the end internally but
  // restores this cell, and the stored line is complete all the same.
  EXPECT_EQ(screen.cursor_column, 12);
}

TEST(LineEditor, PromptEndingInColumnEightyStartsTheEntryOnTheNextRow) {
  // The two prompt characters fill columns 79 and 80 and leave a wrap pending; the entry settles
  // it before its first key, so the A appears at row 5, column 1.
  TextScreen screen = form_screen(4, 79);
  ScriptedKeyboard keyboard(screen);
  keyboard.type(keys("A\r"));
  EXPECT_EQ(read_line(screen, keyboard, "?:", false), "A");
  expect_shown(screen.cells, 4, 79, "?:A.");
  EXPECT_EQ(screen.cursor_row, 6);
}

TEST(LineEditor, KeysAfterEnterAreLeftForTheNextEntry) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen);
  keyboard.burst(keys("ab\rcd\r"));
  EXPECT_EQ(read_line(screen, keyboard, "", false), "ab");
  // Six keys were queued and the first entry took three. read_line must not ask for another key
  // once Enter has ended the line.
  EXPECT_EQ(keyboard.keys_left(), 3u);
  EXPECT_EQ(read_line(screen, keyboard, "", false), "cd");
  expect_shown(screen.cells, 5, 1, "cd.");
}

TEST(LineEditor, CtrlTFlipsTheKeyLine) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen);
  keyboard.type(keys("ab\x14"));
  EXPECT_THROW(read_line(screen, keyboard, "", false), OutOfKeys);
  EXPECT_TRUE(screen.key_line_on);
  // Ten labels of 8 cells fill the 80 columns exactly; each is a number padded with blanks.
  std::string labels;
  for (int key = 1; key <= 10; ++key) {
    const std::string number = std::to_string(key);
    labels += number + std::string(8 - number.size(), ' ');
  }
  expect_shown(screen.cells, 25, 1, labels);
  // Drawing row 25 must leave the cursor behind the "ab" at column 12, since later redraws move
  // relative to it.
  EXPECT_EQ(screen.cursor_row, 4);
  EXPECT_EQ(screen.cursor_column, 12);

  // The state lives in the screen and not in the entry, so the same key in a second entry switches
  // the line off and blanks the row.
  ScriptedKeyboard again(screen);
  again.type(keys("\x14\r"));
  read_line(screen, again, "", false);
  EXPECT_FALSE(screen.key_line_on);
  expect_shown(screen.cells, 25, 1, std::string(80, ' '));
}

TEST(LineEditor, KeyLineStaysOnAfterTheEntry) {
  TextScreen screen = form_screen();
  enter_slowly(screen, keys("\x14x\r"));
  EXPECT_TRUE(screen.key_line_on);
  // The tenth label starts after nine labels of 8 cells, in column 73. The line end after Enter
  // did not touch it.
  EXPECT_EQ(char_at(screen, 25, 73), '1');
  EXPECT_EQ(char_at(screen, 25, 74), '0');
}

TEST(LineEditor, BreakMovesToTheEndAndStopsWithoutStoring) {
  for (const bool console : {true, false}) {
    SCOPED_TRACE(console ? "keyboard" : "standard input");
    TextScreen screen = form_screen();
    ScriptedKeyboard keyboard(screen, console);
    // X and Y are still gathered when the break arrives; they overwrite the a and the b before the
    // cursor goes to the end, which is column 13 for three bytes from column 10.
    keyboard.type(keys("abc", Key::home)).burst(keys("XY\x03"));
    EXPECT_EQ(read_line(screen, keyboard, "", false), std::nullopt);
    EXPECT_EQ(keyboard.keys_left(), 0u);
    expect_shown(screen.cells, 4, 10, "XYc.");  // the gathered characters went in first
    EXPECT_EQ(screen.cursor_column, 13);
    EXPECT_FALSE(screen.editing_mode);
  }
}

TEST(LineEditor, ErrorWhileWaitingEndsTheEntryCleanly) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen);
  keyboard.type(keys("ab"));
  // The error leaves through read_line while the cursor is showing for the wait, so only the
  // EntryScope destructor can hide it and switch editing_mode off.
  EXPECT_THROW(read_line(screen, keyboard, "", false), OutOfKeys);
  EXPECT_FALSE(screen.editing_mode);
  EXPECT_FALSE(screen.cursor_shown);
}

TEST(LineEditor, StandardInputBytesActAsKeys) {
  struct Case {
    const char* name;
    std::string input;
    std::string line;
    std::string shown;
  };
  // In the second case the leading LF stands for the one left over from a previous CR LF, and the
  // final LF remains unread after Enter. In the third, Backspace removes the d, byte 0x0B acts as
  // Home and X overwrites the a. Byte 0x1A is stored like a character and does not end the input.
  const std::vector<Case> cases = {
      {"a line ended by CR", "abc\r", "abc", "abc."},
      {"the LF of a CR LF is taken without effect", "\nabc\r\n", "abc", "abc."},
      {"editing bytes act", "abcd\b\x0bX\r", "Xbc", "Xbc ."},
      {"control characters go in", "a\x01\x1a\r", "a\x01\x1a", "a\x01\x1a."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = form_screen();
    ScriptedKeyboard keyboard(screen, false);
    keyboard.type(keys(c.input));
    EXPECT_EQ(read_line(screen, keyboard, "", false), c.line);
    expect_shown(screen.cells, 4, 10, c.shown);
    EXPECT_EQ(screen.cursor_row, 5);
    EXPECT_EQ(screen.cursor_column, 1);
  }
}

TEST(LineEditor, EndOfStandardInputRaises62AtTheEndOfTheText) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen, false);
  // The last byte moves the cursor back to column 10, so column 14 below proves that the end of
  // input moved it to the end of the text.
  keyboard.type(keys("abcd", "\x0b"));
  try {
    read_line(screen, keyboard, "", false);
    FAIL() << "no error raised";
  } catch (const base::RunTimeError& error) {
    EXPECT_EQ(error.code(), base::error::input_past_end);
  }
  EXPECT_EQ(screen.cursor_row, 4);
  EXPECT_EQ(screen.cursor_column, 14);
  EXPECT_FALSE(screen.editing_mode);
}

TEST(LineEditor, StandardInputGathersSixteenBytesOrUpToAnEditingByte) {
  TextScreen screen = form_screen();
  ScriptedKeyboard keyboard(screen, false);
  keyboard.type(keys("ABCDEFGHIJKLMNOPQR"));
  EXPECT_THROW(read_line(screen, keyboard, "", false), base::RunTimeError);
  // There are 18 bytes and one more wait that brings the end of input. Unlike the console, the
  // sixteenth byte puts the run in at once, so wait 16 already shows it.
  ASSERT_EQ(keyboard.waits.size(), 19u);
  expect_shown(keyboard.waits[15].cells, 4, 10, "................");
  expect_shown(keyboard.waits[16].cells, 4, 10, "ABCDEFGHIJKLMNOP.");
  expect_shown(keyboard.waits[18].cells, 4, 10, "ABCDEFGHIJKLMNOP..");  // QR still gathered
  expect_shown(screen.cells, 4, 10, "ABCDEFGHIJKLMNOPQR.");       // the end of input put them in

  TextScreen edited = form_screen();
  ScriptedKeyboard bytes(edited, false);
  // An editing byte puts in a run of any length: the two letters are invisible at wait 2 and shown
  // at wait 3, after byte 0x0E has acted.
  bytes.type(keys("ab\x0e"));
  EXPECT_THROW(read_line(edited, bytes, "", false), base::RunTimeError);
  expect_shown(bytes.waits[2].cells, 4, 10, "...");
  expect_shown(bytes.waits[3].cells, 4, 10, "ab.");
}

TEST(LineEditor, RedirectedOutputGetsTheLineAndItsLineEnd) {
  struct Case {
    const char* name;
    bool console_input;
    std::string input;
    std::string stream;
    int row_after;
    int column_after;
  };
  // In the second case two Lefts put the cursor on position 1, so the stream gets "bc" from there
  // and then the whole line. In the third the screen gets no line end, and the cursor stays behind
  // the text in column 13.
  const std::vector<Case> cases = {
      {"cursor at the end", true, "abc\r", "abc\r\n", 5, 1},
      {"bytes from the cursor come first", true, "abc\x1d\x1d\r", "bcabc\r\n", 5, 1},
      {"no keyboard: no line end on the screen", false, "abc\r", "abc\r\n", 4, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = form_screen();
    PrintStream stream{"so far\r\n", 1};
    ScriptedKeyboard keyboard(screen, c.console_input);
    keyboard.type(keys(c.input));
    EXPECT_EQ(read_line(screen, keyboard, "", false, &stream), "abc");
    // The entered line must be added behind what the stream already held.
    EXPECT_EQ(stream.pending, "so far\r\n" + c.stream);
    expect_shown(screen.cells, 4, 10, "abc.");
    EXPECT_EQ(screen.cursor_row, c.row_after);
    EXPECT_EQ(screen.cursor_column, c.column_after);
  }
}

}  // namespace
}  // namespace qevnet::console
