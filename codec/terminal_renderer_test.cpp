/*
 * Checks a terminal renderer by feeding the bytes it produces to an emulated terminal and
 * comparing the emulator's cells, colours and cursor with the cell memory they came from. A
 * Session ties one renderer to one emulator, so the state of both carries on from render to render
 * and each step depends on the steps before it. Some tests compare exact byte strings, because the
 * output should be short as well as correct. The random tests at the end run long mixed sequences,
 * and two of them also compare the renderer with a second one made to work without a shortcut.
 */
#include "codec/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/terminal_glyphs.h"
#include "codec/test_terminal_emulator.h"
#include "tests/support/cp437_chart.h"

namespace qevnet::codec {
namespace {

using testing_support::TerminalEmulator;
using Cells = std::array<std::uint8_t, base::cell_memory_bytes>;

TerminalProfile profile_of(const char* colorterm, const char* lang) {
  return choose_terminal_profile({.term = "xterm", .colorterm = colorterm, .lang = lang});
}

// These globals are built at start-up in the order they are defined here. The array of profiles
// further down copies them, so it has to stay below them or it would copy objects not yet
// initialised.
const TerminalProfile utf8_16 = profile_of("", "C.UTF-8");
const TerminalProfile utf8_truecolor = profile_of("truecolor", "C.UTF-8");
const TerminalProfile cp437_16 = profile_of("", "en_US.IBM437");
const TerminalProfile cp437_truecolor = profile_of("truecolor", "en_US.IBM437");
const TerminalProfile pc_ansi = pc_ansi_profile();

// Recognised by equality with the whole profile, so a profile chosen from environment values that
// happened to equal it would count as PC ANSI as well, and the emulator would be set up that way.
bool pc_ansi_terminal(const TerminalProfile& p) { return p == pc_ansi; }

const char* profile_name(const TerminalProfile& p) {
  // Tested before the character set and colour depth, which would otherwise give this profile one
  // of the other names and make a failure trace ambiguous.
  if (pc_ansi_terminal(p)) return "pc ansi";
  if (p.charset == Charset::utf8) return p.colours == ColourDepth::ansi16 ? "utf8/16" : "utf8/24bit";
  return p.colours == ColourDepth::ansi16 ? "cp437/16" : "cp437/24bit";
}

// A cell is two bytes, the character and then its attribute, which is why the loop steps by two.
// The default 0x07 is grey on black.
Cells blank_cells(std::uint8_t attribute = 0x07) {
  Cells cells{};
  for (std::size_t i = 0; i < cells.size(); i += 2) cells[i] = 0x20, cells[i + 1] = attribute;
  return cells;
}

// Rows and columns count from 1, as in terminal sequences: row 2, column 3 starts at byte (1 * 80
// + 2) * 2 = 164. Nothing wraps or clips, so text that passes column 80 goes on in the next row,
// and callers must keep it inside the picture. A std::string argument can carry a zero byte,
// whereas a literal would end there.
void put(Cells& cells, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (const char c : text) {
    const std::size_t at = ((row - 1) * base::screen_columns + (column - 1)) * 2;
    cells[at] = static_cast<std::uint8_t>(c), cells[at + 1] = attribute;
    ++column;
  }
}

void put_repeated(Cells& cells, int row, int column, int count, std::uint8_t byte,
                  std::uint8_t attribute) {
  put(cells, row, column, std::string(count, static_cast<char>(byte)), attribute);
}

// A typical application form: a double border, a title bar, nine labelled
// answer fields, a help line and a blinking notice, on black.
Cells coloured_form() {
  Cells cells = blank_cells(0x07);
  put(cells, 1, 1, "\xC9", 0x0B);
  put_repeated(cells, 1, 2, 78, 0xCD, 0x0B);
  put(cells, 1, 80, "\xBB", 0x0B);
  for (int row = 2; row <= 24; ++row) put(cells, row, 1, "\xBA", 0x0B), put(cells, row, 80, "\xBA", 0x0B);
  put(cells, 25, 1, "\xC8", 0x0B);
  put_repeated(cells, 25, 2, 78, 0xCD, 0x0B);
  put(cells, 25, 80, "\xBC", 0x0B);
  put_repeated(cells, 2, 2, 78, 0x20, 0x1E);
  put(cells, 2, 22, "\xAE Membership Application \xAF  Quorl Haven", 0x1E);
  const char* labels[] = {"Handle", "Name", "City", "Phone", "E-mail",
                          "Age", "Sysop?", "Groups", "Why us?"};
  // Each label takes an odd row and its answer field the row below: k = 1 gives rows 3 and 4, k =
  // 9 gives rows 19 and 20. The field starts at column 10, so row 4, column 10, where many tests
  // put the cursor, is the first cell of the first answer.
  for (int k = 1; k <= 9; ++k) {
    put(cells, 2 * k + 1, 3, std::string(labels[k - 1]) + ":", 0x0A);
    put(cells, 2 * k + 1, 14, "(answer below, then press Enter)", 0x03);
    put_repeated(cells, 2 * k + 2, 10, 40, 0xB0, 0x08);
  }
  // The bytes 0x1B and 0x1A are arrows here, not controls. They make this picture exercise the
  // handling of cell bytes that a terminal would otherwise obey.
  put(cells, 22, 3, "Keys: \x1B \x1A move, Ins insert, Del delete, Ctrl+T key line", 0x07);
  put(cells, 23, 3, "\x04 All answers are kept in QEVNET.APP \x04", 0x0E);
  put(cells, 24, 30, "PRESS ENTER AFTER EACH ANSWER", 0x8C);
  return cells;
}

// What one terminal cell should look like. When blank is set only the background counts, since a
// space shows neither its foreground nor its blinking.
struct Expected {
  char32_t glyph;
  bool blank;
  std::uint32_t foreground, background;
  bool blink;
};

// Indexed by an attribute's colour number, where bit 0 is blue, bit 1 green, bit 2 red and bit 3
// bright, with values packed as red, green, blue. Entry 6 is brown, with half the green that the
// pattern of the other dark colours would give.
constexpr std::uint32_t vga[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Turns a cell into its expected look. Attribute 0x9E gives foreground 14 (yellow), background 1
// (blue) and blink: the top bit is blinking, so the background has only three bits and is masked
// with 0x07.
Expected expected_cell(std::uint8_t byte, std::uint8_t attribute, Charset charset) {
  const bool blank = is_blank_glyph(byte);
  // A CP437 terminal may be sent a different byte from the one in the cell, as when 0x1B goes out
  // as '<', so the expected glyph is looked up for the substitute. UTF-8 can carry the chart's own
  // glyph.
  const std::uint8_t shown = charset == Charset::cp437 ? raw_cp437_byte(byte) : byte;
  return {blank ? U' ' : tests::cp437_chart[shown], blank, vga[attribute & 0x0F],
          vga[(attribute >> 4) & 0x07], (attribute & 0x80) != 0};
}

// Where the emulated terminal differs from what the model says it should show.
std::vector<std::string> mismatches(const TerminalEmulator& terminal, const Cells& cells,
                                    const CursorView& cursor, Charset charset) {
  std::vector<std::string> found;
  const int rows = std::min(terminal.rows(), base::screen_rows);
  const int columns = std::min(terminal.columns(), base::screen_columns);
  // A terminal with fewer rows than the picture shows a window that ends at the cursor's row once
  // the cursor lies below its last row. With 24 rows and the cursor on row 25 the offset is 1, so
  // the top line shows picture row 2. The row counts even while the cursor is hidden.
  const int offset = std::max(0, cursor.row - rows);
  // Stops after five differing cells, so that a completely wrong screen still gives a readable
  // failure. Cursor differences are added after that limit.
  for (int r = 1; r <= terminal.rows() && found.size() < 5; ++r) {
    for (int c = 1; c <= terminal.columns() && found.size() < 5; ++c) {
      // Terminal cells outside the picture must be blank on black, which also catches leftovers
      // and an erase made in the wrong colour on a larger terminal.
      Expected want{U' ', true, 0, 0, false};
      if (r <= rows && c <= columns) {
        const std::size_t at = ((r - 1 + offset) * base::screen_columns + (c - 1)) * 2;
        want = expected_cell(cells[at], cells[at + 1], charset);
      }
      const auto& got = terminal.cell(r, c);
      // CP437 byte 0xFF is a no-break space, which looks the same as a space, so either one
      // satisfies a blank cell.
      const bool got_blank = got.glyph == U' ' || got.glyph == U'\u00A0';
      const bool same = want.blank ? got_blank && got.background == want.background
                                   : got.glyph == want.glyph && got.foreground == want.foreground &&
                                         got.background == want.background && got.blink == want.blink;
      if (!same) found.push_back("cell " + std::to_string(r) + "," + std::to_string(c));
    }
  }
  if (cursor.visible) {
    // The cursor is expected where the window puts it, held at the last column when the terminal
    // is narrower than the picture: column 80 becomes 40 on a terminal 40 wide.
    const int row = cursor.row - offset, column = std::min(cursor.column, columns);
    if (!terminal.cursor_visible) found.push_back("cursor hidden");
    if (terminal.cursor_row != row || terminal.cursor_column != column) found.push_back("cursor misplaced");
    // The numbers are those of the cursor style sequence: 2 is a steady block and 4 a steady
    // underline. The shape is compared only for a visible cursor, so a change made while it is
    // hidden may wait.
    if (terminal.knows_cursor_shapes() && terminal.cursor_shape != (cursor.half_block ? 2 : 4)) {
      found.push_back("cursor shape");
    }
  } else if (terminal.cursor_visible) {
    found.push_back("cursor shown");
  }
  return found;
}

// A renderer and the terminal it draws on.
struct Session {
  Session(TerminalProfile profile, int rows = 25, int columns = 80)
      : profile(profile), renderer(profile), terminal(rows, columns, profile.charset, pc_ansi_terminal(profile)) {
    // The size is set and the enter sequence fed before any render, so the renderer and the
    // emulator start from the same known state.
    renderer.set_size(rows, columns);
    terminal.feed(renderer.enter_sequence());
  }
  std::string render(const Cells& cells, const CursorView& cursor, int bells = 0,
                     std::uint32_t rows_written = TerminalRenderer::every_row, ColumnsWritten columns = {}) {
    // The terminal receives exactly what the caller gets back, so a test can compare the bytes and
    // then check the screen they produced. A render made directly on the renderer would leave the
    // emulator behind unless it came out empty.
    last = renderer.render(cells, cursor, bells, rows_written, columns);
    terminal.feed(last);
    return last;
  }
  // The render appended to bytes already there (which the terminal is not
  // given): all of them.
  std::string render_after(std::string ahead, const Cells& cells, const CursorView& cursor, int bells,
                           std::uint32_t rows_written, ColumnsWritten columns) {
    // The length is taken first because render_into appends to the same string. It marks where the
    // renderer's own bytes begin, and only those go to the terminal.
    const std::size_t ahead_size = ahead.size();
    renderer.render_into(ahead, cells, cursor, bells, rows_written, columns);
    last = ahead.substr(ahead_size);
    terminal.feed(last);
    return ahead;
  }
  void expect_shows(const Cells& cells, const CursorView& cursor) const {
    // The emulator's problem list must be empty too, so output that ends in the right picture
    // still fails if the emulator recorded something on the way.
    EXPECT_EQ(terminal.problems, std::vector<std::string>{});
    EXPECT_EQ(mismatches(terminal, cells, cursor, profile.charset), std::vector<std::string>{});
  }
  TerminalProfile profile;
  TerminalRenderer renderer;
  TerminalEmulator terminal;
  std::string last;
};

// A renderer of that size past its enter sequence, to set beside a Session's.
TerminalRenderer entered_renderer(TerminalProfile profile, int rows, int columns) {
  TerminalRenderer renderer(profile);
  renderer.set_size(rows, columns);
  // The returned bytes are dropped because no terminal is attached. The call is there to bring
  // this renderer to the same state as the one in a Session; without it their first renders could
  // differ.
  renderer.enter_sequence();
  return renderer;
}

const TerminalProfile all_profiles[] = {utf8_16, utf8_truecolor, cp437_16, cp437_truecolor, pc_ansi};

TEST(TerminalRenderer, FirstRenderPaintsTheWholePicture) {
  Cells every_byte{};
  for (std::size_t i = 0; i < every_byte.size(); i += 2) {
    every_byte[i] = static_cast<std::uint8_t>(i / 2);
    // Both values depend on the cell's index modulo 256. Because 37 is odd, any 256 cells in a row
    // take all 256 attributes, while a given byte keeps the same one: cell 300 holds byte 44 with
    // attribute 11100 mod 256 = 92.
    every_byte[i + 1] = static_cast<std::uint8_t>(i / 2 * 37);
  }
  const struct {
    const char* name;
    Cells cells;
  } pictures[] = {{"blank", blank_cells()}, {"form", coloured_form()}, {"every byte", every_byte}};
  for (const auto& profile : all_profiles) {
    for (const auto& picture : pictures) {
      SCOPED_TRACE(testing::Message() << profile_name(profile) << " " << picture.name);
      Session session(profile);
      const std::string out = session.render(picture.cells, CursorView{true, 4, 10, false});
      session.expect_shows(picture.cells, CursorView{true, 4, 10, false});
      EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
      // Rendering the same picture and cursor again must send nothing. This shows that the
      // renderer remembers what it sent, and the emulator can be left out because there is nothing
      // to feed it.
      EXPECT_EQ(session.renderer.render(picture.cells, CursorView{true, 4, 10, false}, 0), "");
    }
  }
}

// True when `out` holds a C0 byte (other than ESC starting a CSI sequence,
// BEL, and BS as a move where the terminal allows it), DEL, or in UTF-8 a C1
// control character.
bool has_stray_control(std::string_view out, const TerminalProfile& profile) {
  const Charset charset = profile.charset;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(out[i]);
    if (byte == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') return true;
      // Skips ESC and '[', then the parameter and intermediate bytes, and leaves i on the final
      // byte for the outer loop to step over. In ESC [ 4 space q, the 4 and the space are skipped
      // and q ends the sequence. A byte of 0x80 or more fails the next check whether char is
      // signed or not.
      i += 2;
      while (i < out.size() && out[i] >= 0x20 && out[i] <= 0x3F) ++i;
      if (i >= out.size() || out[i] < 0x40 || out[i] > 0x7E) return true;
    } else if ((byte < 0x20 && byte != 0x07 && !(byte == 0x08 && profile.backspace_moves)) || byte == 0x7F) {
      return true;
    } else if (charset == Charset::utf8 && byte == 0xC2 && i + 1 < out.size() &&
               static_cast<std::uint8_t>(out[i + 1]) < 0xA0) {
      return true;  // U+0080..U+009F
    }
  }
  return false;
}

TEST(TerminalRenderer, NoCellByteReachesTheTerminalAsAControlByte) {
  for (const auto& profile : all_profiles) {
    for (int attribute : {0x07, 0x1F, 0x8C}) {
      SCOPED_TRACE(testing::Message() << profile_name(profile) << " attribute " << attribute);
      Session session(profile);
      Cells cells = blank_cells();
      for (int byte = 0; byte < 256; ++byte) {
        // Lays the 256 bytes out in 16 rows of 16, three columns apart, so two blank cells
        // separate neighbours. Byte 0x1B lands in row 2 at column 1 + 11 * 3 = 34. Row 20, used
        // below for typing, stays clear of the grid.
        put(cells, 1 + byte / 16, 1 + (byte % 16) * 3, std::string(1, static_cast<char>(byte)),
            static_cast<std::uint8_t>(attribute));
      }
      const std::string first = session.render(cells, CursorView{});
      EXPECT_FALSE(has_stray_control(first, profile));
      session.expect_shows(cells, CursorView{});
      // And one byte at a time, as typing would send them.
      for (int byte = 0; byte < 256; ++byte) {
        put(cells, 20, 10, std::string(1, static_cast<char>(byte)), static_cast<std::uint8_t>(attribute));
        EXPECT_FALSE(has_stray_control(session.render(cells, CursorView{true, 20, 11, false}), profile))
            << "byte " << byte;
      }
      session.expect_shows(cells, CursorView{true, 20, 11, false});
    }
  }
}

TEST(TerminalRenderer, TypingOneCharacterSendsOnlyItsGlyph) {
  struct Case {
    TerminalProfile profile;
    std::uint8_t byte;
    std::string sent;
  };
  // Byte 0x82 is an accented e, two bytes in UTF-8 and itself in CP437. Byte 0x01 is a smiling
  // face that UTF-8 can send as three bytes, while 0x1B on a CP437 terminal must be replaced by a
  // printable character.
  const Case cases[] = {
      {utf8_16, 'A', "A"},
      {utf8_truecolor, 'z', "z"},
      {utf8_16, 0x82, "\xC3\xA9"},
      {utf8_16, 0x01, "\xE2\x98\xBA"},
      {cp437_16, 0x82, "\x82"},
      {cp437_16, 0x1B, "<"},
      {cp437_truecolor, ' ', " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << profile_name(c.profile) << " byte " << int(c.byte));
    Session session(c.profile);
    Cells cells = coloured_form();
    session.render(cells, CursorView{true, 4, 10, false});
    put(cells, 4, 10, "x", 0x07);  // the first key sets the colour
    session.render(cells, CursorView{true, 4, 11, false});
    // The previous render left the cursor at column 11 with the right rendition, and printing
    // moves it on to column 12. Neither a move nor a colour is therefore needed, and the glyph
    // alone is expected.
    put(cells, 4, 11, std::string(1, static_cast<char>(c.byte)), 0x07);
    EXPECT_EQ(session.render(cells, CursorView{true, 4, 12, false}), c.sent);
    session.expect_shows(cells, CursorView{true, 4, 12, false});
  }
}

TEST(TerminalRenderer, BackspaceAtTheEndIsBsBlankBs) {
  for (const auto& profile : all_profiles) {
    SCOPED_TRACE(profile_name(profile));
    Session session(profile);
    Cells cells = coloured_form();
    put(cells, 4, 10, "ab", 0x07);
    session.render(cells, CursorView{true, 4, 12, false});
    put(cells, 4, 11, " ", 0x07);
    // The cursor starts at column 12: the first BS takes it to 11, the blank erases the b and
    // moves it back to 12, and the second BS puts it on 11 again.
    EXPECT_EQ(session.render(cells, CursorView{true, 4, 11, false}), "\b \b");
    session.expect_shows(cells, CursorView{true, 4, 11, false});
  }
}

TEST(TerminalRenderer, ChoosesTheCheapestWayToEachChange) {
  struct Step {
    const char* name;
    int row, column;
    const char* text;
    std::uint8_t attribute;
    const char* sent;
  };
  // Cursor hidden throughout; the screen starts blank, grey on black.
  const Step steps[] = {
      {"far away: absolute move, then the foreground", 10, 20, "Z", 0x07, "\x1b[10;20H\x1b[37mZ"},
      {"further along the row: move right", 10, 30, "Y", 0x07, "\x1b[9CY"},
      {"two cells on: send the blanks between again", 10, 33, "W", 0x07, "  W"},
      {"back on the row: move left", 10, 25, "V", 0x07, "\x1b[9DV"},
      {"row below, same column", 11, 26, "U", 0x07, "\x1b[BU"},
      {"column 1 of a row", 12, 1, "T", 0x07, "\x1b[12HT"},
      {"only the foreground differs", 12, 2, "S", 0x0E, "\x1b[93mS"},
      {"only the background differs", 12, 3, "R", 0x1E, "\x1b[44mR"},
      {"blink on", 12, 4, "Q", 0x9E, "\x1b[5mQ"},
      {"blink off with both colours: reset", 12, 5, "P", 0x07, "\x1b[0;37;40mP"},
      {"blank in the current background: no rendition", 10, 20, " ", 0x0E, "\x1b[10;20H "},
      {"last column, with autowrap on first, then the next change needs an absolute move", 13, 80, "E", 0x07,
       "\x1b[13;80H\x1b[?7hE"},
      {"", 13, 79, "F", 0x07, "\x1b[13;79HF"},
  };
  Session session(utf8_16);
  Cells cells = blank_cells();
  // Paints the blank screen outside the table, so that the first step's bytes hold the change
  // alone.
  session.render(cells, CursorView{});
  // The steps build on one another. After Z at column 20 the cursor is at 21, so Y at 30 needs
  // nine columns right. From 31, W at 33 costs two blanks instead of a four-byte move. After E in
  // the last column the cursor's place depends on pending wrap, so F gets an absolute move.
  // Reordering steps changes the expected bytes.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    put(cells, step.row, step.column, step.text, step.attribute);
    EXPECT_EQ(session.render(cells, CursorView{}), step.sent);
    session.expect_shows(cells, CursorView{});
  }
}

TEST(TerminalRenderer, CursorChangesAreSentOnlyWhenTheyChange) {
  struct Step {
    const char* name;
    CursorView cursor;
    const char* sent;
  };
  // Moves while hidden are not sent, so the terminal's cursor stays at row 4, column 12 although
  // the view has gone to row 9. Showing it at row 6, column 10 is then two down and two back, and
  // two BS are shorter than the four bytes of a move left.
  const Step steps[] = {
      {"shown for the first time", {true, 4, 10, false}, "\x1b[4;10H\x1b[4 q\x1b[?25h"},
      {"unchanged", {true, 4, 10, false}, ""},
      {"moved", {true, 4, 12, false}, "\x1b[2C"},
      {"back by BS", {true, 4, 11, false}, "\b"},
      {"back four: CSI D is as short", {true, 4, 7, false}, "\x1b[4D"},
      {"right again", {true, 4, 12, false}, "\x1b[5C"},
      {"insert shape", {true, 4, 12, true}, "\x1b[2 q"},
      {"hidden", {false, 4, 12, true}, "\x1b[?25l"},
      {"hidden and moved: nothing to show", {false, 9, 1, true}, ""},
      {"shown again, same shape: down and back by BS", {true, 6, 10, true}, "\x1b[2B\b\b\x1b[?25h"},
      {"normal shape", {true, 6, 10, false}, "\x1b[4 q"},
  };
  Session session(utf8_16);
  const Cells cells = blank_cells();
  session.render(cells, CursorView{});
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(session.render(cells, step.cursor), step.sent);
    session.expect_shows(cells, step.cursor);
  }
}

// Typing, erasing and rewriting along the cursor's row show the cursor
// moving as it would anyway; a change on another row would show it
// jumping there and back, so it is hidden while that is drawn.
TEST(TerminalRenderer, HidesTheCursorOnlyWhenItWouldJump) {
  const struct {
    const char* name;
    int row;
    int first_column;
    int cells_changed;
    bool hidden;
  } cases[] = {
      {"one character typed at the cursor", 20, 10, 1, false},
      {"a burst of 16 typed at the cursor", 20, 10, 16, false},
      {"the rest of the row rewritten (an insert)", 20, 10, 60, false},
      {"cells further along the row", 20, 30, 5, false},
      {"one cell on another row", 5, 2, 1, true},
      {"many cells on another row", 5, 2, 40, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(utf8_16);
    Cells cells = blank_cells();
    const CursorView cursor{true, 20, 10, false};
    session.render(cells, cursor);
    for (int i = 0; i < c.cells_changed; ++i) put(cells, c.row, c.first_column + i, "#", 0x07);
    // Typing leaves the cursor just after the last changed cell: 16 cells from column 10 put it at
    // 26. For a change on another row this value is unused and the cursor stays where it was.
    const CursorView after{true, 20, std::min(80, c.first_column + c.cells_changed), false};
    const std::string out = session.render(cells, c.row == 20 ? after : cursor);
    EXPECT_EQ(out.starts_with("\x1b[?25l"), c.hidden) << out;
    EXPECT_EQ(out.ends_with("\x1b[?25h"), c.hidden);
    // An equal count shows that each changed cell was sent exactly once, with no changed cell
    // repeated while the cursor was moved.
    EXPECT_EQ(std::count(out.begin(), out.end(), '#'), c.cells_changed);
    session.expect_shows(cells, c.row == 20 ? after : cursor);
  }
}

TEST(TerminalRenderer, SendsOneBellARender) {
  Session session(utf8_16);
  const Cells cells = blank_cells();
  session.render(cells, CursorView{});
  // Three requested bells become a single BEL, and it goes out even though neither the cells nor
  // the cursor changed.
  EXPECT_EQ(session.render(cells, CursorView{}, 3), "\a");
  EXPECT_EQ(session.render(cells, CursorView{}, 1), "\a");
  EXPECT_EQ(session.render(cells, CursorView{}, 0), "");
}

TEST(TerminalRenderer, ErasesWhenThatIsCheaperThanTheChanges) {
  Session session(utf8_16);
  session.render(coloured_form(), CursorView{true, 4, 10, false});
  const Cells cleared = blank_cells(0x07);
  const std::string out = session.render(cleared, CursorView{true, 1, 1, false});
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  // The bound leaves room for an erase and the cursor's return but not for blanking the form cell
  // by cell.
  EXPECT_LT(out.size(), 40u);
  session.expect_shows(cleared, CursorView{true, 1, 1, false});
}

TEST(TerminalRenderer, ErasesInTheMainBackgroundWhenNothingLiesOutsideThePicture) {
  struct Case {
    int rows, columns;
    const char* erase;
  };
  // An erase fills the whole terminal with the current background. At 80 columns and no more than
  // 25 rows everything it fills belongs to the picture, so blue (44) saves painting blanks. One
  // extra column or row must stay black, which forces 40.
  const Case cases[] = {
      {25, 80, "\x1b[0;44m\x1b[2J"},
      {24, 80, "\x1b[0;44m\x1b[2J"},
      {25, 81, "\x1b[0;40m\x1b[2J"},  // black around the picture
      {26, 80, "\x1b[0;40m\x1b[2J"},
  };
  Cells cells = blank_cells(0x1F);
  put(cells, 3, 3, "Name:", 0x1E);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns);
    Session session(utf8_16, c.rows, c.columns);
    const std::string out = session.render(cells, CursorView{});
    EXPECT_TRUE(out.starts_with(c.erase)) << out;
    session.expect_shows(cells, CursorView{});
  }
}

TEST(TerminalRenderer, InvalidateRepaintsEverything) {
  for (const auto& profile : all_profiles) {
    SCOPED_TRACE(profile_name(profile));
    Session session(profile);
    const Cells form = coloured_form();
    const CursorView cursor{true, 8, 10, true};
    session.render(form, cursor);
    // Without this call the second render of an unchanged form would be empty and the scrambled
    // screen would stay.
    session.renderer.invalidate();
    session.terminal.scramble();  // what another program may have left
    const std::string out = session.render(form, cursor);
    EXPECT_TRUE(out.starts_with("\x1b[?25l\x1b[0")) << out;  // hidden, then a reset
    session.expect_shows(form, cursor);
  }
}

TEST(TerminalRenderer, TerminalSizes) {
  struct Case {
    int rows, columns;
    int cursor_row;
  };
  // Covers terminals smaller, larger and one column off in either direction. With 10 rows and the
  // cursor on row 20 the window shows rows 11 to 20; the 1 by 1 terminal shows just the first cell
  // of row 25.
  const Case cases[] = {
      {25, 80, 25}, {24, 80, 1}, {24, 80, 24}, {24, 80, 25}, {10, 40, 20},
      {1, 1, 25},   {30, 100, 25}, {26, 81, 13}, {25, 79, 25},
  };
  for (const auto& profile : {utf8_16, cp437_16}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << profile_name(profile) << " " << c.rows << "x"
                                      << c.columns << " cursor row " << c.cursor_row);
      Session session(profile, c.rows, c.columns);
      Cells cells = coloured_form();
      put(cells, 25, 5, "last row", 0x4F);
      const CursorView cursor{true, c.cursor_row, 80, false};
      session.render(cells, cursor);
      session.expect_shows(cells, cursor);
      // Typing on the cursor's row, then the cursor back to the top.
      put(cells, c.cursor_row, 80, "!", 0x07);
      session.render(cells, cursor);
      session.expect_shows(cells, cursor);
      // Going back to row 1 moves the window to the top on the smaller terminals whose cursor row
      // lay below their height, so this also checks a change of shown rows with the cells
      // untouched.
      session.render(cells, CursorView{true, 1, 1, false});
      session.expect_shows(cells, CursorView{true, 1, 1, false});
    }
  }
}

TEST(TerminalRenderer, ASmallerTerminalFollowsTheCursorRow) {
  Session session(utf8_16, 24, 80);
  Cells cells = coloured_form();
  session.render(cells, CursorView{true, 20, 10, false});
  // Row 24 still fits in 24 rows, so the window stays put and a plain move four down is enough.
  // Row 25 is the first that shifts it.
  EXPECT_EQ(session.render(cells, CursorView{true, 24, 10, false}), "\x1b[4B");
  const std::string shifted = session.render(cells, CursorView{true, 25, 10, false});
  EXPECT_NE(shifted.find("\x1b[2J"), std::string::npos);  // a change of the shown rows repaints
  session.expect_shows(cells, CursorView{true, 25, 10, false});
}

TEST(TerminalRenderer, EnterAndLeave) {
  TerminalRenderer renderer(utf8_16);
  EXPECT_EQ(renderer.enter_sequence(), "\x1b[?25l");
  EXPECT_EQ(renderer.leave_sequence(), "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h");
  renderer.render(blank_cells(), CursorView{false, 8, 1, false}, 0);
  // Once something has been rendered, leaving also moves to the row of the last cursor view, here
  // 8, even though that cursor was hidden. The first leave above has no such row and sends no
  // move.
  EXPECT_EQ(renderer.leave_sequence(), "\x1b[0m\x1b[?7h\x1b[8H\x1b[0 q\x1b[?25h");
}

// Random screens, edits, cursor moves, resizes and lost terminals, each
// render checked against the emulated terminal.
TEST(TerminalRenderer, RandomUpdatesKeepTheTerminalInStep) {
  // A fixed seed makes a failing step repeat on the next run with the same standard library, and
  // the traces name the profile and the step.
  std::mt19937 random(20240601);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const std::pair<int, int> sizes[] = {{25, 80}, {24, 80}, {30, 100}, {12, 50}};
  for (const auto& profile : all_profiles) {
    SCOPED_TRACE(profile_name(profile));
    // The binding holds copies, so the resize branch below can assign new values to them through
    // std::tie.
    auto [rows, columns] = sizes[0];
    Session session(profile, rows, columns);
    Cells cells = coloured_form();
    CursorView cursor{true, 4, 10, false};
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE(step);
      const int action = pick(0, 99);
      if (action < 40) {  // a few cells anywhere
        for (int n = pick(1, 6); n > 0; --n) {
          const std::size_t at = pick(0, 1999) * 2;
          cells[at] = static_cast<std::uint8_t>(pick(0, 255));
          if (pick(0, 2) == 0) cells[at + 1] = static_cast<std::uint8_t>(pick(0, 255));
        }
      } else if (action < 60) {  // typing a word at the cursor
        const int length = pick(1, 8);
        for (int i = 0; i < length && cursor.column <= 80; ++i) {
          put(cells, cursor.row, cursor.column, std::string(1, static_cast<char>(pick(32, 126))), 0x07);
          cursor.column = std::min(cursor.column + 1, 80);
        }
      } else if (action < 70) {  // the cursor elsewhere
        cursor = CursorView{pick(0, 3) != 0, pick(1, 25), pick(1, 80), pick(0, 1) == 1};
      } else if (action < 75) {  // scrolling the window up
        // A row is 160 bytes, so rows 2 to 24 are copied onto rows 1 to 23 and row 24 is then
        // cleared, while row 25 stays as a fixed bottom line. Copying forwards is correct for this
        // overlap because the destination lies before the source.
        std::copy(cells.begin() + 160, cells.begin() + 3840, cells.begin());
        put_repeated(cells, 24, 1, 80, 0x20, 0x07);
      } else if (action < 80) {
        cells = blank_cells(static_cast<std::uint8_t>(pick(0, 255)));
      } else if (action < 84) {
        for (auto& byte : cells) byte = static_cast<std::uint8_t>(pick(0, 255));
      } else if (action < 88) {
        cells = coloured_form();
      } else if (action < 92) {  // the terminal lost track
        session.renderer.invalidate();
        session.terminal.scramble();
      } else if (action < 95) {
        std::tie(rows, columns) = sizes[pick(0, 3)];
        session.renderer.set_size(rows, columns);
        // The new emulator has not been fed the enter sequence, and the size drawn may equal the
        // old one. The next render must therefore bring it into step from nothing, on the strength
        // of set_size alone.
        session.terminal = TerminalEmulator(rows, columns, profile.charset, pc_ansi_terminal(profile));
      }
      session.render(cells, cursor, pick(0, 9) == 0 ? 1 : 0);
      session.expect_shows(cells, cursor);
      if (HasFailure()) return;
      // After any update, a second render without a bell must be empty. This catches a renderer
      // whose record of the terminal differs from what it sent, even when the screen looks right.
      ASSERT_EQ(session.render(cells, cursor), "");
    }
  }
}

// A render looks only at the cells that changed since the last one, in
// the rows the caller says it wrote; one that compares every cell with what
// the terminal shows must send the very same bytes. Mostly typing, as a
// line entry makes it: characters and Backspace at the cursor, the rest of
// the field moved along by an insert or a delete, a colour changed, a cell
// anywhere.
TEST(TerminalRenderer, LookingOnlyAtChangedCellsSendsWhatComparingEveryCellSends) {
  std::mt19937 random(20261225);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (const auto& profile : all_profiles) {
    SCOPED_TRACE(profile_name(profile));
    for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{24, 80}, std::pair{12, 50}}) {
      SCOPED_TRACE(testing::Message() << rows << "x" << columns);
      Session changed_only(profile, rows, columns);
      TerminalRenderer every_cell = entered_renderer(profile, rows, columns);
      Cells cells = coloured_form();
      CursorView cursor{true, 4, 10, false};
      // Captures by reference, so it follows the cursor's current row and points into the live
      // cells. The result is the character byte, with the attribute at index 1.
      auto cell_at = [&](int column) -> std::uint8_t* {
        return &cells[((cursor.row - 1) * base::screen_columns + (column - 1)) * 2];
      };
      for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        const Cells before = cells;
        const int action = pick(0, 99);
        const auto attribute = static_cast<std::uint8_t>(pick(0, 4) == 0 ? pick(0, 255) : 0x07);
        // A branch whose cursor condition fails falls through to the next one that fits: at column
        // 80 a typed character becomes a Backspace. This keeps every column used below within the
        // row.
        if (action < 40 && cursor.column < 80) {  // a character typed
          cell_at(cursor.column)[0] = static_cast<std::uint8_t>(pick(32, 254));
          cell_at(cursor.column)[1] = attribute;
          ++cursor.column;
        } else if (action < 60 && cursor.column > 1) {  // Backspace
          --cursor.column;
          cell_at(cursor.column)[0] = 0x20;
        } else if (action < 70) {  // an insert or a delete moves the rest of the field
          const int end = std::min(80, cursor.column + pick(1, 30));
          std::uint8_t* from = cell_at(cursor.column);
          if (pick(0, 1) == 0) {
            // With the cursor at 10 and the end at 15, an insert copies cells 10 to 14 onto 11 to
            // 15 and a delete does the reverse. The ranges overlap, hence memmove. One cell keeps
            // its old content, so it appears twice.
            std::memmove(from + 2, from, static_cast<std::size_t>(end - cursor.column) * 2);
          } else {
            std::memmove(from, from + 2, static_cast<std::size_t>(end - cursor.column) * 2);
          }
        } else if (action < 80) {  // a cell anywhere
          const std::size_t at = static_cast<std::size_t>(pick(0, 1999)) * 2;
          cells[at] = static_cast<std::uint8_t>(pick(0, 255));
          cells[at + 1] = attribute;
        } else if (action < 88) {  // the cursor to another field, or hidden
          cursor = CursorView{pick(0, 4) != 0, pick(1, 25), pick(1, 80), pick(0, 3) == 0};
        } else if (action < 92) {  // a run of one row in a new colour
          for (int c = pick(1, 80), n = pick(1, 20); c <= 80 && n > 0; ++c, --n) cell_at(c)[1] = attribute;
        } else if (action < 94) {
          cells = coloured_form();
        } else if (action < 97 && cursor.column > 2) {  // a cell behind the cursor, which goes back past it
          cell_at(cursor.column - 1)[0] = static_cast<std::uint8_t>(pick(32, 254));
          cursor.column -= 2;
        }
        // The rows written, and now and then one more that was not; the
        // columns they were written in, now and then a few more or all.
        std::uint32_t rows_written = pick(0, 3) == 0 ? std::uint32_t{1} << pick(0, 24) : 0;
        // Starts as an empty range, first 81 and last 0, so that the minimum and maximum below
        // close in on the changed cells. One range serves all rows, and it stays empty when
        // nothing changed.
        ColumnsWritten columns{base::screen_columns + 1, 0};
        for (int row = 0; row < base::screen_rows; ++row) {
          for (int c = 1; c <= base::screen_columns; ++c) {
            const std::size_t at = static_cast<std::size_t>(row * base::screen_columns + c - 1) * 2;
            if (cells[at] == before[at] && cells[at + 1] == before[at + 1]) continue;
            // Bit 0 stands for the top row. Comparing with the copy taken before the edit ensures
            // that no changed row is left out, which would break the promise the renderer relies
            // on; naming extra rows is allowed.
            rows_written |= std::uint32_t{1} << row;
            columns = {std::min(columns.first, c), std::max(columns.last, c)};
          }
        }
        if (pick(0, 3) == 0) columns = {std::max(1, columns.first - pick(0, 20)), std::min(80, columns.last + pick(0, 20))};
        if (pick(0, 5) == 0) columns = {};
        // Needed before each render, since rendering makes the renderer remember the cells again
        // and the next comparison would no longer cover the whole picture.
        every_cell.forget_last_cells();
        const int bells = pick(0, 19) == 0 ? 1 : 0;
        // Now and then after bytes of the caller's own, as a display sends its
        // first render after the enter sequence.
        const std::string ahead = pick(0, 3) == 0 ? std::string(static_cast<std::size_t>(pick(1, 20)), 'x') : "";
        // Bytes already in the string must be kept and must not sway the choice of output. Only
        // one renderer has a terminal, because equal bytes would give an equal screen.
        ASSERT_EQ(changed_only.render_after(ahead, cells, cursor, bells, rows_written, columns),
                  ahead + every_cell.render(cells, cursor, bells));
        changed_only.expect_shows(cells, cursor);
        if (HasFailure()) return;
      }
    }
  }
}

// Choosing between erasing in black, erasing in the main background and
// sending the changes: a render stops building a way once it is no shorter
// than one already made; building every way whole must choose the same.
// Screens of coloured panels, so that the main background varies, each
// painted anew, changed wholesale or changed in a few cells.
TEST(TerminalRenderer, StoppingALongerWayEarlyChoosesWhatBuildingEveryWayWholeChooses) {
  std::mt19937 random(20261226);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  // Half in black, half in a colour, split near the middle: the two erases
  // come out within a few bytes of each other.
  auto halves = [&] {
    Cells cells = blank_cells(0x07);
    const auto colour = static_cast<std::uint8_t>(pick(1, 7) << 4 | pick(0, 15));
    // The split falls between cell 960 and cell 1040 of 2000, so neither background has a clear
    // majority. The colour above has a background from 1 to 7 and no blink bit.
    const int split = 1000 + pick(-40, 40);
    for (int at = 0; at < split; ++at) cells[static_cast<std::size_t>(at) * 2 + 1] = colour;
    for (int words = pick(0, 6); words > 0; --words) {
      put(cells, pick(1, 25), pick(1, 70), std::string(static_cast<std::size_t>(pick(1, 10)), 'x'),
          static_cast<std::uint8_t>(pick(0, 255)));
    }
    return cells;
  };
  auto panels = [&] {
    if (pick(0, 1) == 0) return halves();
    Cells cells = blank_cells(static_cast<std::uint8_t>(pick(0, 7) << 4 | 0x07));
    for (int n = pick(1, 6); n > 0; --n) {
      const int top = pick(1, 25), left = pick(1, 80);
      const int bottom = std::min(25, top + pick(0, 24)), right = std::min(80, left + pick(0, 79));
      const auto attribute = static_cast<std::uint8_t>(pick(0, 255));
      for (int r = top; r <= bottom; ++r) put_repeated(cells, r, left, right - left + 1, 0x20, attribute);
      for (int words = pick(0, 8); words > 0; --words) {
        const int r = pick(top, bottom), c = pick(left, right);
        // The length is cut to what is left of the panel's width, so a word stays within its panel
        // and its row.
        const std::string word(static_cast<std::size_t>(std::min(pick(1, 12), right - c + 1)),
                               static_cast<char>(pick(33, 254)));
        put(cells, r, c, word, static_cast<std::uint8_t>(pick(0, 1) == 0 ? attribute : pick(0, 255)));
      }
    }
    return cells;
  };
  int erased_in_colour = 0;
  for (const auto& profile : all_profiles) {
    SCOPED_TRACE(profile_name(profile));
    for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{24, 80}, std::pair{30, 100}}) {
      SCOPED_TRACE(testing::Message() << rows << "x" << columns);
      Session stopping(profile, rows, columns);
      TerminalRenderer whole = entered_renderer(profile, rows, columns);
      whole.build_every_way_whole();
      Cells cells = panels();
      for (int step = 0; step < 80; ++step) {
        SCOPED_TRACE(step);
        // Values 0 to 2 repaint a lost terminal with a new picture, 3 to 6 change the picture on a
        // known one, and 7 to 9 change up to 20 cells. The first group also passes the test for a
        // new picture below.
        const int action = pick(0, 9);
        if (action < 3) {
          stopping.renderer.invalidate();
          // Both renderers are invalidated together. If one still trusted the old screen, their
          // outputs would differ for a reason unrelated to how the ways are built.
          whole.invalidate();
          stopping.terminal.scramble();
        }
        if (action < 7) {
          cells = panels();
        } else {
          for (int n = pick(1, 20); n > 0; --n) {
            const std::size_t at = static_cast<std::size_t>(pick(0, 1999)) * 2;
            cells[at] = static_cast<std::uint8_t>(pick(0, 255));
            cells[at + 1] = static_cast<std::uint8_t>(pick(0, 255));
          }
        }
        const CursorView cursor{pick(0, 3) != 0, pick(1, 25), pick(1, 80), pick(0, 1) == 1};
        const std::string sent = stopping.render(cells, cursor);
        ASSERT_EQ(sent, whole.render(cells, cursor, 0));
        stopping.expect_shows(cells, cursor);
        if (HasFailure()) return;
        // An erase in black comes after 40, 48;2;0;0;0 or a PC ANSI terminal's plain reset.
        if (const auto erase = sent.find("m\x1b[2J"); erase != std::string::npos) {
          // The cut leaves out the final m, so an erase after ESC [0;44m ends in 44 and is counted
          // as coloured.
          const std::string before = sent.substr(0, erase);
          if (!before.ends_with("40") && !before.ends_with(";0;0;0") && !before.ends_with("\x1b[0")) ++erased_in_colour;
        }
      }
    }
  }
  EXPECT_GT(erased_in_colour, 50);  // the main background's way was taken often, not only black's
}

// The byte counts of a full paint of the form, against two simple ways of
// sending it: every cell in turn, and erase then jump over blank runs.
std::string full_sgr(std::uint8_t attribute) {
  // Terminal colour numbers have red in bit 0 and blue in bit 2, the reverse of the attribute, so
  // those two bits are swapped. Attribute 0x1E gives 90 + 3 and 40 + 4, hence ESC [0;93;44m. The
  // leading 0 clears blinking left by an earlier cell.
  std::string out = "\x1b[0;" + std::to_string(((attribute & 8) ? 90 : 30) +
                                                 (((attribute & 1) << 2) | (attribute & 2) |
                                                  ((attribute & 4) >> 2)));
  const int background = (attribute >> 4) & 7;
  out += ';';
  out += std::to_string(40 + (((background & 1) << 2) | (background & 2) | ((background & 4) >> 2)));
  if (attribute & 0x80) out += ";5";
  return out + "m";
}

std::size_t naive_paint_size(const Cells& cells, Charset charset, bool erase_and_jump) {
  std::string out = erase_and_jump ? "\x1b[0;40m\x1b[2J" : "";
  // No attribute byte equals -1, so the first cell sent always brings its own rendition.
  int attribute = -1;
  bool cursor_in_place = false;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const std::size_t at = ((r - 1) * 80 + (c - 1)) * 2;
      // The erase already left these cells right: a blank on black needs nothing, whatever its
      // foreground or blink bit. Skipping one leaves the cursor behind, so the next cell sent
      // starts with a move.
      if (erase_and_jump && is_blank_glyph(cells[at]) && (cells[at + 1] & 0x70) == 0) {
        cursor_in_place = false;
        continue;
      }
      if (!cursor_in_place) out += "\x1b[" + std::to_string(r) + ";" + std::to_string(c) + "H";
      if (cells[at + 1] != attribute) out += full_sgr(cells[at + 1]), attribute = cells[at + 1];
      append_glyph(out, display_byte(cells[at], charset), charset);
      // After column 80 the cursor's place is not relied on, so each new row begins with an
      // absolute move.
      cursor_in_place = c < 80;
    }
  }
  return out.size();
}

TEST(TerminalRenderer, FullPaintIsSmallerThanSimpleWays) {
  const Cells form = coloured_form();
  // Only the 16-colour profiles are compared, because the simple ways write their colours as
  // 16-colour numbers.
  for (const auto& profile : {utf8_16, cp437_16}) {
    SCOPED_TRACE(profile_name(profile));
    Session session(profile);
    // This size includes placing and showing the cursor, which the simple ways leave out, so the
    // comparison slightly favours them.
    const std::size_t ours = session.render(form, CursorView{true, 4, 10, false}).size();
    const std::size_t every_cell = naive_paint_size(form, profile.charset, false);
    const std::size_t erase_and_jump = naive_paint_size(form, profile.charset, true);
    std::cout << "  " << profile_name(profile) << ": full paint " << ours << " bytes, every cell "
              << every_cell << ", erase and jump " << erase_and_jump << "\n";
    EXPECT_LT(ours, every_cell);
    EXPECT_LE(ours, erase_and_jump);
  }
}

}  // namespace
}  // namespace qevnet::codec
