// qevnet as a bulletin board's door: a caller on a socket (a scripted one
// on a real terminal emulator, and Debian's telnet client through luit in
// tmux), the drop file's limits and emulation, many callers at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "codec/terminal_glyphs.h"
#include "tests/support/cp437_chart.h"
#include "tests/support/drop_file_text.h"
#include "tests/support/form_cells.h"
#include "tests/support/process.h"
#include "tests/support/pty_program.h"
#include "tests/support/qevnet_door.h"
#include "tests/support/telnet_client.h"
#include "tests/support/terminal_test.h"
#include "tests/support/test_board.h"
#include "tests/support/vterm_caller.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view press_a_key = "Press a key to return to the board.";

// A door's closing text waits for the caller's key before the board gets
// the caller back.
void return_to_board(VtermCaller& caller) {
  ASSERT_TRUE(caller.wait_for_text(press_a_key)) << caller.screen().dump();
  caller.type(" ");
}

// Why a PC ANSI terminal's cell does not show `character` in `attribute`:
// the bright foregrounds come as bold over the eight colours.
// A reset brings back such a terminal's own light grey on black.
std::optional<std::string> door_cell_mismatch(const Cell& cell, std::uint8_t character, std::uint8_t attribute) {
  const bool blank = character == 0x00 || character == 0x20;
  const Colour background = Colour::indexed(ansi_index((attribute >> 4) & 7));
  const Colour shown_background = cell.background == Colour{} ? Colour::indexed(0) : cell.background;
  const Colour shown_foreground = cell.foreground == Colour{} ? Colour::indexed(7) : cell.foreground;
  if (shown_background != background) return "background " + describe(cell.background);
  if (blank) return std::nullopt;
  // The control-range glyphs go as their printable look-alikes.
  const char32_t glyph = cp437_chart[codec::raw_cp437_byte(character)];
  if (cell.glyph != glyph) return "glyph " + std::to_string(static_cast<unsigned>(cell.glyph));
  if (shown_foreground != Colour::indexed(ansi_index(attribute & 7))) return "foreground " + describe(cell.foreground);
  if (cell.bold != ((attribute & 8) != 0)) return cell.bold ? "bold" : "not bold";
  if (cell.blink != ((attribute & 0x80) != 0)) return cell.blink ? "blinking" : "not blinking";
  return std::nullopt;
}

std::vector<std::string> door_form_mismatches(const ScreenGrid& grid, const FormCells& form, int rows) {
  std::vector<std::string> found;
  for (int row = 1; row <= rows && found.size() < 20; ++row) {
    for (int column = 1; column <= base::screen_columns && found.size() < 20; ++column) {
      if (const auto wrong = door_cell_mismatch(grid.at(row, column), form.character(row, column),
                                                form.attribute(row, column))) {
        found.push_back("row " + std::to_string(row) + " column " + std::to_string(column) + ": " + *wrong);
      }
    }
  }
  return found;
}

TEST(Door, ACallerOnASocketGetsTheFormCellByCellAndItsAnswersAreKept) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  TestBoard board(qevnet_board(dir));
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column})) << caller.screen().dump();
  const auto form = read_form_file(sample_form_path());
  ASSERT_TRUE(form);
  EXPECT_EQ(joined(door_form_mismatches(caller.screen(), *form, 25)), "");
  ASSERT_NO_FATAL_FAILURE(answer_fields(caller, answers_up_to(field_count)));
  // The closing text stands for the caller to read, until a key.
  ASSERT_TRUE(caller.wait_for_text(press_a_key)) << caller.screen().dump();
  EXPECT_TRUE(holds_throughout([&] { return board.run(1).running(); }, 1s)) << "the board got the caller back at once";
  EXPECT_TRUE(caller.wait_for_text("Now your all done"));
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(field_count)));
  const auto pressed = std::chrono::steady_clock::now();
  caller.type(" ");
  EXPECT_EQ(board.wait_for_exit(1, 2s), 0);
  EXPECT_LT(board.run(1).ended - pressed, 1s);
  EXPECT_EQ(caller.scrolled_lines(), 0);
}

constexpr int IAC = 255, DO = 253, WONT = 252, NAWS = 31;

TEST(Door, ACallerWhoHangsUpEndsTheRunAtOnceWithTheAnswersGiven) {
  for (const HangUp how : {HangUp::close, HangUp::reset}) {
    SCOPED_TRACE(how == HangUp::close ? "closed" : "reset");
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    TestBoard board(qevnet_board(dir));
    VtermCaller caller(board.port());
    ASSERT_EQ(board.accept_caller(), 1);
    ASSERT_NO_FATAL_FAILURE(answer_fields(caller, answers_up_to(2)));
    ASSERT_TRUE(caller.wait_for_cursor({field_row(3), field_column}));
    caller.type("half");
    ASSERT_TRUE(caller.wait_for_cursor({field_row(3), field_column + 4})) << caller.screen().dump();
    const auto hung_up = std::chrono::steady_clock::now();
    caller.hang_up(how);
    EXPECT_EQ(board.wait_for_exit(1, 2s), 0);
    EXPECT_LT(board.run(1).ended - hung_up, 1s);
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(2)));
  }
}

// The closing text's wait ends without a key too: when the caller hangs up,
// and on its own after thirty seconds.
TEST(Door, TheClosingTextStandsUntilAHangUpOrThirtySeconds) {
  for (const bool hang_up : {true, false}) {
    SCOPED_TRACE(hang_up ? "the caller hangs up" : "nobody presses a key");
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    TestBoard board(qevnet_board(dir));
    VtermCaller caller(board.port());
    ASSERT_EQ(board.accept_caller(), 1);
    ASSERT_NO_FATAL_FAILURE(answer_fields(caller, answers_up_to(field_count)));
    ASSERT_TRUE(caller.wait_for_text(press_a_key)) << caller.screen().dump();
    const auto shown = std::chrono::steady_clock::now();
    if (hang_up) caller.hang_up();
    EXPECT_EQ(board.wait_for_exit(1, 35s), 0);
    const auto stood = board.run(1).ended - shown;
    if (hang_up) {
      EXPECT_LT(stood, 1s);
    } else {
      EXPECT_GT(stood, 29s);
      EXPECT_LT(stood, 31s);
    }
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(field_count)));
  }
}

// A caller who pastes every answer and hangs up at once, before the door
// has even been told the screen's size: what arrived before the hang-up is
// typed, so every answer is saved.
TEST(Door, KeysSentBeforeAHangUpAreTypedFirst) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  TestBoard board(qevnet_board(dir));
  const int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(caller, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(board.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::string paste;
  for (const auto& text : answers_up_to(field_count)) paste += text + "\r";
  ASSERT_EQ(::write(caller, paste.data(), paste.size()), static_cast<ssize_t>(paste.size()));
  // The caller is done: its side closes, nothing read, the size question
  // never answered.
  ASSERT_EQ(::shutdown(caller, SHUT_WR), 0);
  ASSERT_EQ(board.accept_caller(), 1);
  EXPECT_EQ(board.wait_for_exit(1, 5s), 0) << read_file(board.run(1).stderr_file);
  ::close(caller);
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(field_count)));
}

// A minute without a key ends a door's run (here a shorter --idle); a
// notice stands on the bottom row a minute before, or halfway through a
// limit as short as this one, in seconds.
TEST(Door, TheIdleLimitEndsTheRunInOrderAfterItsNotice) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  TestBoard board(qevnet_board(dir, {"--idle", "0.05"}));  // three seconds
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_NO_FATAL_FAILURE(answer_fields(caller, answers_up_to(1)));
  // Taken a second and a half after the Enter, with as much left; a slow
  // machine may round it down.
  EXPECT_TRUE(caller.wait_for_screen(
      [](const ScreenGrid& grid) {
        return grid.contains("No key for a while: without one this session ends in 2 seconds.") ||
               grid.contains("No key for a while: without one this session ends in 1 second.");
      },
      3s))
      << caller.screen().dump();
  EXPECT_EQ(board.wait_for_exit(1, 6s), 0);
  EXPECT_TRUE(caller.wait_for_text("No key for 3 seconds; your answers so far are saved.")) << caller.screen().dump();
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(1)));
  EXPECT_EQ(caller.scrolled_lines(), 0);
  EXPECT_FALSE(caller.screen().contains("Hit any key")) << "no key prompt at a time limit";
}

// The next key gives the bottom row back. (A limit of six seconds: the
// notice comes after three seconds without a key.)
TEST(Door, AKeyTakesTheIdleNoticeAway) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  TestBoard board(qevnet_board(dir, {"--idle", "0.1"}));
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column}));
  ASSERT_TRUE(caller.wait_for_text("No key for a while", 6s));
  caller.type("x");
  EXPECT_TRUE(caller.wait_for_screen([](const ScreenGrid& grid) { return !grid.contains("No key for a while"); }, 2s));
  EXPECT_TRUE(caller.screen().contains("Ctrl+C quit")) << "the form's own bottom row is back";
}

// A cell of byte 255 (the no-break space) goes as itself, so telnet
// doubles it; the caller counts it once.
TEST(Door, ACellOfByte255IsDoubledOnTheWire) {
  TempDir dir;
  FormCells cells = labelled_form();
  cells.set(2, 70, 0xFF, 0x4E);  // on red, unlike the blue around it
  write_file(dir / "QEVNET.DAT", form_file(cells));
  TestBoard board(qevnet_board(dir));
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column}));
  const std::string wire = caller.wire_received();
  EXPECT_NE(wire.find("\xFF\xFF"), std::string::npos);
  EXPECT_EQ(caller.data_received().find("\xFF\xFF"), std::string::npos);
  EXPECT_EQ(caller.screen().at(2, 70).glyph, U'\u00A0');
  EXPECT_EQ(caller.screen().at(2, 70).background, Colour::indexed(ansi_index(4)));
}

// The caller's client may negotiate at any time: what is typed around it
// stays what is typed, and the door refuses what it does not do.
TEST(Door, ANegotiationInTheMiddleOfTypingChangesNothingTyped) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  TestBoard board(qevnet_board(dir));
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column}));
  caller.type("Ad");
  caller.send_wire(std::string{char(IAC), char(DO), char(NAWS)});
  caller.type("a");
  caller.send_wire(std::string{char(IAC), char(IAC)});  // the data byte 255 itself: U+00A0, typed
  caller.type("!");
  caller.press_enter();
  ASSERT_TRUE(caller.wait_for_cursor({field_row(2), field_column}));
  const auto said = caller.negotiations_received();
  EXPECT_NE(std::find(said.begin(), said.end(), Negotiation{WONT, NAWS}), said.end()) << "no answer to DO NAWS";
  caller.hang_up();
  EXPECT_EQ(board.wait_for_exit(1), 0);
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"Ada\xFF!"}));
}

// Protocol bytes from a caller are never typed, however long or hostile:
// after them the caller completes the application, and the records hold
// exactly what was typed. The door answers a probe only once it reads
// plain telnet again (after a compression marker: once the caller has been
// quiet for a moment), so the answers never race the skipped bytes.
TEST(Door, ACallersProtocolBytesAreNeverTypedAndCannotCrashTheNode) {
  constexpr int probe_option = 200, SB = 250, SE = 240, TTYPE = 24, COMPRESS2 = 86;
  struct ProtocolCase {
    const char* name;
    std::string wire;
    std::string typed;  // what of it is a key
  };
  std::string long_subnegotiation{char(IAC), char(SB), char(TTYPE)};
  long_subnegotiation += std::string(20 * 1024, 'A') + std::string{char(IAC), char(SE)};
  // Ctrl+C would be a break, and CR an answer, were any of it read.
  const std::string compressing = std::string{char(IAC), char(SB), char(COMPRESS2), char(IAC), char(SE)} +
                                  std::string(50 * 1024, '\x03') + "\r";
  const ProtocolCase cases[] = {
      {"a 20 KB subnegotiation", long_subnegotiation, ""},
      {"COMPRESS2 started by the caller, over 50 KB of Ctrl+C", compressing, ""},
      // Its first byte comes before any protocol: a key.
      {"the 119 bytes that once crashed the node",
       read_file(std::filesystem::path(QEVNET_SOURCE_DIR) / "fuzz/corpus/telnet_link/nested_compression"), "\x8D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    TestBoard board(qevnet_board(dir));
    VtermCaller caller(board.port());
    ASSERT_EQ(board.accept_caller(), 1);
    ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column}));
    caller.send_wire(c.wire);
    const auto answered = [&] {
      const auto said = caller.negotiations_received();
      return std::find(said.begin(), said.end(), Negotiation{WONT, probe_option}) != said.end();
    };
    bool probed = false;
    for (int attempt = 0; attempt < 20 && !probed; ++attempt) {
      caller.send_wire(std::string{char(IAC), char(DO), char(probe_option)});
      probed = wait_until(answered, 1s);
    }
    ASSERT_TRUE(probed) << "the door never read plain telnet again";
    const int typed_length = static_cast<int>(c.typed.size());
    ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column + typed_length})) << caller.screen().dump();
    std::vector<std::string> answers = answers_up_to(field_count);
    for (std::size_t field = 1; field <= answers.size(); ++field) {
      if (field > 1) {
        ASSERT_TRUE(caller.wait_for_cursor({field_row(static_cast<int>(field)), field_column}));
      }
      caller.type(answers[field - 1]);
      caller.press_enter();
    }
    ASSERT_NO_FATAL_FAILURE(return_to_board(caller));
    EXPECT_EQ(board.wait_for_exit(1), 0);
    answers[0] = c.typed + answers[0];
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers));
    EXPECT_TRUE(caller.wait_for_text("Now your all done"));
  }
}

TEST(Door, TenCallersAtOnceOnTenNodesKeepEachRunsNineRecordsTogether) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  TestBoard board(qevnet_board(dir));
  std::vector<std::unique_ptr<VtermCaller>> callers;
  for (int node = 1; node <= 10; ++node) {
    callers.push_back(std::make_unique<VtermCaller>(board.port()));
    ASSERT_EQ(board.accept_caller(), node);
  }
  // Field by field, each caller in turn: the runs interleave.
  for (int field = 1; field <= field_count; ++field) {
    for (int node = 1; node <= 10; ++node) {
      auto& caller = *callers[static_cast<std::size_t>(node - 1)];
      ASSERT_TRUE(caller.wait_for_cursor({field_row(field), field_column})) << "node " << node << " field " << field;
      caller.type("node " + std::to_string(node) + " field " + std::to_string(field));
      caller.press_enter();
    }
  }
  for (auto& caller : callers) ASSERT_NO_FATAL_FAILURE(return_to_board(*caller));
  for (int node = 1; node <= 10; ++node) EXPECT_EQ(board.wait_for_exit(node), 0) << "node " << node;
  const std::string file = read_file(dir / "QEVNET.APP");
  std::set<int> seen;
  std::size_t at = 0;
  for (int run = 0; run < 10; ++run) {
    const auto first = file.find("\"node ", at);
    ASSERT_EQ(first, at) << "a run does not start where the last ended";
    const int node = std::atoi(file.c_str() + at + 6);
    std::string nine;
    for (int field = 1; field <= field_count; ++field) {
      nine += records({"node " + std::to_string(node) + " field " + std::to_string(field)});
    }
    ASSERT_EQ(file.substr(at, nine.size()), nine) << "node " << node << "'s records are not together";
    seen.insert(node);
    at += nine.size();
  }
  EXPECT_EQ(at, file.size());
  EXPECT_EQ(seen.size(), 10u);
}

// A caller whose terminal has no ANSI (emulation 0) gets plain lines.
TEST(Door, ACallerWithoutAnsiGetsPlainLines) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  BoardOptions options = qevnet_board(dir);
  options.drop_file.emulation = 0;
  TestBoard board(options);
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(caller.wait_for_text("Handle (the alias you go by on the boards): ")) << caller.screen().dump();
  caller.type("Ada");
  caller.press_enter();
  ASSERT_TRUE(caller.wait_for_text("Name (your real name (it stays with us)): "));
  caller.type("C-c");
  caller.send_data("\x03");
  ASSERT_TRUE(caller.wait_for_text("Hit any key to return to system"));
  caller.type("x");
  EXPECT_EQ(board.wait_for_exit(1), 0);
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"Ada"}));
  EXPECT_EQ(caller.data_received().find('\x1b'), std::string::npos) << "an escape sequence to a caller without ANSI";
}

// Debian's telnet client through luit, in tmux: the form as a person on a
// PC ANSI terminal would see it, and the answers typed there.
TEST(Door, TheFormThroughARealTelnetClient) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  TestBoard board(qevnet_board(dir));
  TempDir pane_dir;
  TmuxTerminal terminal(pane_dir.path(), telnet_client_options(board.port()));
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(terminal.wait_for_cursor({field_row(1), field_column})) << terminal.screen().dump();
  const auto form = read_form_file(sample_form_path());
  ASSERT_TRUE(form);
  // The client's own "Trying..." lines stand above the door's screen until
  // it is painted over; the whole form then shows.
  ASSERT_TRUE(terminal.wait_for_screen(
      [&](const ScreenGrid& grid) { return door_form_mismatches(grid, *form, 25).empty(); }, 5s))
      << joined(door_form_mismatches(terminal.screen(), *form, 25));
  std::vector<std::string> answers;
  for (int field = 1; field <= field_count; ++field) {
    ASSERT_TRUE(terminal.wait_for_cursor({field_row(field), field_column})) << "field " << field;
    answers.push_back("J\u00f6rg " + std::to_string(field));
    terminal.type(answers.back());
    terminal.press({"Enter"});
  }
  ASSERT_TRUE(terminal.wait_for_text(press_a_key)) << terminal.screen().dump();
  terminal.type(" ");
  EXPECT_EQ(board.wait_for_exit(1), 0);
  std::vector<std::string> stored;
  for (int field = 1; field <= field_count; ++field) stored.push_back("J\x94rg " + std::to_string(field));
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(stored));
  EXPECT_TRUE(terminal.wait_for_text("Now your all done"));
}

// DOOR.SYS with its time left in seconds, the caller on standard input and
// output (a pseudo-terminal): the time runs out, and the run ends in order.
TEST(Door, TheDropFilesTimeLeftEndsTheRunInOrder) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  // Seconds left, ANSI, the screen's length.
  write_file(dir / "DOOR.SYS", door_sys_text({{1, "COM0:"}, {18, "4"}, {20, "GR"}, {21, "25"}}, "0"));
  PtyProgram program({qevnet_binary().string(), "--door", (dir / "DOOR.SYS").string()}, program_environment(),
                     dir.path(), dir / "stderr.txt");
  ASSERT_TRUE(program.read_until("\x1b[4;10H", 5s)) << "no first field";
  program.type("early\r");
  EXPECT_TRUE(program.read_until("One minute of your time is left", 3s));
  EXPECT_TRUE(program.read_until("Your time is up; your answers so far are saved.", 6s));
  const auto status = program.wait_for_exit(3s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"early"}));
  EXPECT_EQ(program.output().find("Hit any key"), std::string::npos);
}

// A drop file that cannot be used ends the run before anything is drawn or
// written, with one line on standard error naming the file and the line.
TEST(Door, UnusableDropFilesAreRefusedWithTheirLine) {
  const auto door32 = [](std::initializer_list<std::pair<int, std::string>> changes) {
    std::vector<std::string> lines = {"2", "0", "38400", "Test Board", "1", "Ada Lovelace",
                                      "countess", "100", "60", "1", "1"};
    for (const auto& [line, text] : changes) lines[static_cast<std::size_t>(line - 1)] = text;
    std::string file;
    for (const auto& line : lines) file += line + "\r\n";
    return file;
  };
  struct Case {
    const char* what;
    std::string name;
    std::optional<std::string> content;  // none: no such file
    std::string message;                 // what standard error must hold
  };
  const Case cases[] = {
      {"missing", "door32.sys", std::nullopt, "door32.sys cannot be read"},
      {"too short", "DOOR32.SYS", "2\r\n0\r\n38400\r\n", "DOOR32.SYS has 3 lines, 11 are needed"},
      {"descriptor not open", "door32.sys", door32({{2, "99"}}), "door32.sys line 2"},
      {"descriptor not a socket", "door32.sys", door32({{2, "0"}}), "door32.sys line 2"},
      {"unknown comm type", "door32.sys", door32({{1, "7"}}), "door32.sys line 1"},
      {"a number that does not parse", "door32.sys", door32({{9, "lots"}}), "door32.sys line 9"},
      {"not a drop file's name", "door.txt", door32({}), "door.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    if (c.content) write_file(dir / c.name, *c.content);
    ChildSpec program;
    program.argv = {qevnet_binary().string(), "--door", c.name};
    program.environment = program_environment();
    program.working_directory = dir.path();
    program.stdout_file = dir / "stdout.txt";
    program.stderr_file = dir / "stderr.txt";
    const auto status = wait_child(spawn_child(program), 10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 2);
    const std::string error = read_file(dir / "stderr.txt");
    EXPECT_TRUE(error.starts_with("qevnet: ")) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(read_file(dir / "stdout.txt"), "") << "drawn";
    EXPECT_FALSE(std::filesystem::exists(dir / "QEVNET.APP"));
  }
}

// A socket has no window size: the door asks the caller's terminal, and on
// a terminal of 24 rows draws on those only, never scrolling it.
TEST(Door, ACallersTerminalOf24RowsIsAskedAndNeverScrolled) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  TestBoard board(qevnet_board(dir));
  VtermCallerOptions options;
  options.rows = 24;
  VtermCaller caller(board.port(), options);
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_NO_FATAL_FAILURE(answer_fields(caller, answers_up_to(9)));
  ASSERT_NO_FATAL_FAILURE(return_to_board(caller));
  EXPECT_EQ(board.wait_for_exit(1), 0);
  EXPECT_TRUE(caller.wait_for_text("Now your all done"));
  EXPECT_EQ(caller.scrolled_lines(), 0);
  EXPECT_EQ(records(answers_up_to(9)), read_file(dir / "QEVNET.APP"));
}

// The highest row that a cursor position (ESC [ row ; column H) in `data`
// names.
int highest_row_addressed(std::string_view data) {
  int highest = 0;
  for (std::size_t at = data.find("\x1b["); at != std::string_view::npos; at = data.find("\x1b[", at + 2)) {
    std::size_t end = at + 2;
    int row = 0;
    while (end < data.size() && data[end] >= '0' && data[end] <= '9') row = row * 10 + (data[end++] - '0');
    if (end < data.size() && (data[end] == ';' || data[end] == 'H')) {
      while (end < data.size() && (data[end] == ';' || (data[end] >= '0' && data[end] <= '9'))) ++end;
      if (end < data.size() && data[end] == 'H') highest = std::max(highest, std::max(row, 1));
    }
  }
  return highest;
}

// A caller's terminal that never says where its cursor is: after a second
// the door draws on the screen length a DOOR.SYS gives (line 21), and
// without one on the 24 rows nearly every terminal has, so that the
// caller's terminal never scrolls the form.
TEST(Door, ACallerThatNeverAnswersTheSizeQuestionGetsTheRowsItHas) {
  struct Case {
    const char* what;
    DropFileKind kind;
    const char* screen_length;  // DOOR.SYS line 21
    int rows;                   // the caller's terminal, and what the door must draw on
  };
  const Case cases[] = {
      {"DOOR32.SYS: 24 rows", DropFileKind::door32_sys, "", 24},
      {"DOOR.SYS of 20 rows", DropFileKind::door_sys, "20", 20},
      {"DOOR.SYS without a length: 24 rows", DropFileKind::door_sys, "", 24},
      {"DOOR.SYS of length 0: 24 rows", DropFileKind::door_sys, "0", 24},
  };
  const auto form = read_form_file(sample_form_path());
  ASSERT_TRUE(form);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    BoardOptions board_options = qevnet_board(dir);
    board_options.drop_file.kind = c.kind;
    if (c.kind == DropFileKind::door_sys) {
      // DOOR.SYS names no socket: the caller is on standard input and
      // output, and the board keeps the protocol to itself.
      board_options.streams = DoorStreams::socket;
      board_options.negotiate = false;
      const std::string length = c.screen_length;
      board_options.drop_file.adjust = [length](std::vector<std::string>& lines) { lines[20] = length; };
    }
    TestBoard board(board_options);
    VtermCallerOptions options;
    options.rows = c.rows;
    options.answer_position_reports = false;
    VtermCaller caller(board.port(), options);
    ASSERT_EQ(board.accept_caller(), 1);
    ASSERT_TRUE(wait_until([&] { return caller.data_received().find("\x1b[6n") != std::string::npos; }))
        << "the door did not ask";
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column}, 5s)) << caller.screen().dump();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1200ms) << "the question waited too long";
    EXPECT_EQ(joined(door_form_mismatches(caller.screen(), *form, c.rows)), "") << caller.screen().dump();
    if (c.rows >= field_row(field_count)) {
      ASSERT_NO_FATAL_FAILURE(answer_fields(caller, answers_up_to(9)));
      ASSERT_NO_FATAL_FAILURE(return_to_board(caller));
      EXPECT_EQ(board.wait_for_exit(1), 0);
      EXPECT_TRUE(caller.wait_for_text("Now your all done"));
      EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(9)));
    }
    const std::string data = caller.data_received();
    EXPECT_LE(highest_row_addressed(std::string_view(data).substr(data.find("\x1b[6n"))), c.rows)
        << "the form was drawn for more rows than the caller has";
    EXPECT_EQ(caller.scrolled_lines(), 0);
  }
}

// What the door learnt is the caller's size, not a guess: on 20 rows its
// bottom row holds form row 20, on 30 rows the form's row 25 shows whole.
TEST(Door, TheFormFitsTheSizeTheCallersTerminalAnswered) {
  const auto form = read_form_file(sample_form_path());
  ASSERT_TRUE(form);
  for (const int rows : {20, 30}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    TestBoard board(qevnet_board(dir));
    VtermCallerOptions options;
    options.rows = rows;
    VtermCaller caller(board.port(), options);
    ASSERT_EQ(board.accept_caller(), 1);
    ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column})) << caller.screen().dump();
    EXPECT_EQ(joined(door_form_mismatches(caller.screen(), *form, std::min(rows, 25))), "") << caller.screen().dump();
    EXPECT_EQ(caller.scrolled_lines(), 0);
  }
}

}  // namespace
}  // namespace qevnet::tests
