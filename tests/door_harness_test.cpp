// The door harness proved against a stand-in door (not qevnet): the test
// board's drop file, inherited socket, negotiation and records of each run,
// the scripted caller's emulated screen, keys and hang-ups, and a real
// telnet client in tmux. tests/support/stub_door/stub_door.cpp says what the
// stand-in paints.
#include <gtest/gtest.h>
#include <signal.h>
#include <vterm_keycodes.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cp437_chart.h"
#include "tests/support/leftover_processes.h"
#include "tests/support/process.h"
#include "tests/support/telnet_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_board.h"
#include "tests/support/tmux_terminal.h"
#include "tests/support/vterm_caller.h"

namespace qevnet::tests {
namespace {

using std::chrono::milliseconds;

// Telnet command bytes as RFC 854 numbers them. They are plain ints so that they can be listed in
// bytes(), which narrows each one to a char. IAC starts a command, so a data byte 255 has to
// travel doubled on the wire.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
// Telnet options: echo, suppress-go-ahead (which together with echo gives character mode) and the
// window size.
constexpr int ECHO = 1, SGA = 3, NAWS = 31;

// Takes a list rather than a string literal so that zero bytes survive, as in the window size 0,
// 80, 0, 25 sent further down.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int value : values) out.push_back(static_cast<char>(value));
  return out;
}

BoardOptions stub_board(const TempDir& dir) {
  BoardOptions options;
  options.door.binary = STUB_DOOR_BINARY;
  options.door.environment = program_environment();
  options.working_directory = dir.path();
  return options;
}

// Splits at CR LF. A final CR LF adds no empty line, blank lines in the middle are kept, and a
// rest without a terminator still counts: "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find("\r\n", start);
    // An unterminated rest runs to the end of the text; start then lands two past the size, which
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Running or asleep; a zombie that nobody has reaped yet counts as gone.
bool alive(pid_t pid) {
  const auto state = process_state(pid);
  return state && *state != 'Z';
}

// The session of a process, from /proc/<pid>/stat; -1 when it is gone.
pid_t session_of(pid_t pid) {
  // The fields count from the process state, so index 3 is the session: state, parent, group,
  // session. Fewer than four means there was nothing to read.
  const auto fields = stat_fields(pid);
  return fields.size() < 4 ? -1 : static_cast<pid_t>(std::stol(fields[3]));
}

// The stub's screen once it waits for keys.
bool stub_ready(const ScreenGrid& grid) { return grid.row_trimmed(10) == ">"; }

TEST(TestBoard, WritesTheDropFileAndStartsTheDoorOnTheInheritedSocket) {
  TempDir dir;
  TestBoard board(stub_board(dir));
  VtermCaller caller(board.port());
  // The caller has already connected when the board accepts; the connection waits in the listening
  // socket's queue, so a test can do the two steps one after the other.
  const auto node = board.accept_caller();
  ASSERT_EQ(node, 1);
  ASSERT_TRUE(caller.wait_for_screen(stub_ready)) << caller.screen().dump();

  const DoorRun run = board.run(1);
  EXPECT_GT(run.pid, 0);
  EXPECT_TRUE(run.running());
  EXPECT_EQ(run.drop_file, dir / "nodes" / "node1" / "door32.sys");
  const std::string drop_file = read_file(run.drop_file);
  // The eleven lines of door32.sys in their fixed order. The second is the descriptor the door
  // inherits, so it is taken from the run; the ninth is the minutes left, the tenth the emulation
  // and the last the node.
  EXPECT_EQ(lines_of(drop_file),
            (std::vector<std::string>{"2", std::to_string(run.socket_descriptor), "115200",
                                      "qevnet test board", "1", "Ada Lovelace", "countess", "100",
                                      "60", "1", "1"}));
  // lines_of() accepts an unterminated last line as well, so the closing CR LF needs a check of
  // its own.
  EXPECT_TRUE(drop_file.ends_with("\r\n"));
  // The door found a socket at the number the drop file names, and no other
  // socket of the board's or the test's.
  EXPECT_EQ(caller.screen().row_trimmed(7),
            "fd " + std::to_string(run.socket_descriptor) + " socket, sockets 1");
  EXPECT_EQ(read_file(run.stderr_file), "stub door: node 1 started\n");
  // The board asked for echo and character mode; the caller's refusals went
  // to the door.
  EXPECT_EQ(caller.negotiations_received(),
            (std::vector<Negotiation>{{WILL, ECHO}, {WILL, SGA}, {DO, SGA}}));
  // One answer to each of the three requests above.
  EXPECT_EQ(caller.screen().row_trimmed(8), "negotiations 3");
}

TEST(TestBoard, DropFileSettingsAndAdjustmentsReachTheFile) {
  TempDir dir;
  BoardOptions options = stub_board(dir);
  options.drop_file.comm_type = 1;
  options.drop_file.minutes_left = 7;
  options.drop_file.emulation = 0;
  // Byte 0x94 is ö in code page 437. The same byte is expected back below, so the name must reach
  // the file without conversion.
  options.drop_file.real_name = "J\x94rg";
  // The hook counts lines from 0, so index 2 is the third line, which reads 115200 when left
  // alone.
  options.drop_file.adjust = [](std::vector<std::string>& lines) { lines[2] = "x9600"; };
  options.nodes_directory = dir / "elsewhere";
  TestBoard board(options);
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  // Read without a wait: the test relies on the drop file being written by the time
  // accept_caller() returns. The node's own subdirectory is still added under the directory set
  // above.
  const auto lines = lines_of(read_file(dir / "elsewhere" / "node1" / "door32.sys"));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "1");
  EXPECT_EQ(lines[2], "x9600");
  EXPECT_EQ(lines[5], "J\x94rg");
  EXPECT_EQ(lines[8], "7");
  EXPECT_EQ(lines[9], "0");
  EXPECT_EQ(lines[10], "1");
}

TEST(VtermCaller, ShowsTheDoorsScreenCellByCell) {
  TempDir dir;
  TestBoard board(stub_board(dir));
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(caller.wait_for_screen(stub_ready)) << caller.screen().dump();
  const ScreenGrid grid = caller.screen();

  EXPECT_EQ(grid.row_trimmed(1), "Stub door on node 1");
  // Rows and columns count from 1, and the title "Stub door on node 1" is 19 characters long, so
  // every cell of it is checked.
  for (int column = 1; column <= 19; ++column) {
    SCOPED_TRACE("row 1 column " + std::to_string(column));
    EXPECT_EQ(grid.at(1, column).foreground, Colour::indexed(7));
    EXPECT_EQ(grid.at(1, column).background, Colour::indexed(4));
    EXPECT_TRUE(grid.at(1, column).bold);
    EXPECT_FALSE(grid.at(1, column).blink);
  }
  EXPECT_EQ(grid.row_trimmed(2), "╔══╗ blink");
  // The box takes columns 1 to 4, column 5 is the blank after it, and "blink" starts at column 6.
  EXPECT_EQ(grid.at(2, 1).foreground, Colour::indexed(3));
  EXPECT_EQ(grid.at(2, 1).background, Colour::indexed(0));
  EXPECT_FALSE(grid.at(2, 1).blink);
  EXPECT_TRUE(grid.at(2, 6).blink);
  EXPECT_EQ(grid.at(2, 6).foreground, Colour::indexed(1));
  EXPECT_EQ(grid.at(2, 6).background, Colour::indexed(7));
  EXPECT_EQ(grid.at(2, 5).foreground, Colour::indexed(7)) << "reset between the two: the terminal's own grey";
  // Columns 1 to 8 hold an X in each colour on its complement, columns 9 to 16 a bold B in the
  // same colours. Colour 2, for example, is the X at column 3 on background 5 and the B at column
  // 11.
  for (int colour = 0; colour < 8; ++colour) {
    SCOPED_TRACE("colour " + std::to_string(colour));
    const Cell& x = grid.at(3, 1 + colour);
    EXPECT_EQ(x.glyph, U'X');
    EXPECT_EQ(x.foreground, Colour::indexed(static_cast<std::uint32_t>(colour)));
    EXPECT_EQ(x.background, Colour::indexed(static_cast<std::uint32_t>(7 - colour)));
    EXPECT_FALSE(x.bold);
    const Cell& b = grid.at(3, 9 + colour);
    EXPECT_EQ(b.glyph, U'B');
    EXPECT_EQ(b.foreground, Colour::indexed(static_cast<std::uint32_t>(colour)));
    EXPECT_TRUE(b.bold);
  }
  // Each row shows 64 bytes, and the low six bits give the column: 0xC5 is on row 5, and 0xC5 &
  // 0x3F is 5, so it stands in column 6.
  for (int byte = 0x80; byte < 0x100; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    const int row = byte < 0xC0 ? 4 : 5;
    EXPECT_EQ(grid.at(row, 1 + (byte & 0x3F)).glyph, cp437_chart[static_cast<std::size_t>(byte)]);
  }
  // Byte 255 came doubled and counts once.
  const std::string wire = caller.wire_received();
  const std::string data = caller.data_received();
  // Byte 0xFE before it and the escape after it pin down the chart's own 255, so a telnet command
  // elsewhere in the stream cannot match. The wire holds it twice, the data once.
  EXPECT_NE(wire.find(bytes({0xFE, IAC, IAC, 0x1B})), std::string::npos);
  EXPECT_NE(data.find(bytes({0xFE, 0xFF, 0x1B})), std::string::npos);
  // The emulator answered the door's cursor position request.
  EXPECT_EQ(grid.row_trimmed(6), "size 80x25");
  // The prompt and its blank fill columns 1 and 2 of row 10, so the cursor waits in column 3.
  EXPECT_EQ(caller.cursor(), (Cursor{10, 3}));
  EXPECT_EQ(caller.scrolled_lines(), 0);
  EXPECT_EQ(caller.bells(), 0);
}

TEST(VtermCaller, CountsRowsScrolledOffAndBells) {
  TempDir dir;
  TestBoard board(stub_board(dir));
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(caller.wait_for_screen(stub_ready)) << caller.screen().dump();
  caller.type("\a");  // echoed as it is
  caller.type("scroll");
  caller.press_enter();
  // Scrolling by one row brings the box from row 2 to the top.
  ASSERT_TRUE(caller.wait_for_screen([](const ScreenGrid& grid) {
    return grid.row_trimmed(1).starts_with("╔");
  })) << caller.screen().dump();
  EXPECT_EQ(caller.scrolled_lines(), 1);
  // The bell was typed before the scroll on the same ordered stream, so its echo has arrived once
  // the scrolled screen shows.
  EXPECT_EQ(caller.bells(), 1);
}

TEST(VtermCaller, AnswersTheSizeRequestWithItsOwnSize) {
  struct Case {
    int rows;
    int columns;
    const char* report;
  };
  // The stub reports columns first, the options here give rows first: 24 rows of 80 columns read
  // "size 80x24".
  const Case cases[] = {{24, 80, "size 80x24"}, {50, 132, "size 132x50"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    TempDir dir;
    TestBoard board(stub_board(dir));
    VtermCallerOptions options;
    options.rows = c.rows;
    options.columns = c.columns;
    VtermCaller caller(board.port(), options);
    ASSERT_EQ(board.accept_caller(), 1);
    EXPECT_TRUE(caller.wait_for_text(c.report)) << caller.screen().dump();
  }
}

TEST(VtermCaller, TypesKeysWithNegotiationsInTheMiddle) {
  TempDir dir;
  TestBoard board(stub_board(dir));
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(caller.wait_for_screen(stub_ready)) << caller.screen().dump();
  caller.type("Jö");
  // An offer of the window size, then the size itself as two 16-bit numbers, high byte first: 0,
  // 80 is 80 columns and 0, 25 is 25 rows. It falls in the middle of the name, so the door must
  // take it out without losing or adding a letter.
  caller.send_wire(bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE}));
  caller.type("rg ");
  // send_data() doubles a 255, whereas send_wire() passes its bytes on as they are, so commands
  // must go through the latter.
  caller.send_data("\xff");  // a byte 255, doubled on the wire
  caller.send_wire(bytes({IAC, DONT, ECHO}));
  caller.type("½");
  ASSERT_TRUE(caller.wait_for_text("> Jörg \u00a0½")) << caller.screen().dump();
  caller.press_enter();
  ASSERT_TRUE(wait_until([&] { return read_file(dir / "STUB.LOG").ends_with("\r\n"); }));
  // The log keeps the door's bytes, not UTF-8: ö is 0x94, ½ is 0xAB, and the doubled 255 is back
  // to one.
  EXPECT_EQ(read_file(dir / "STUB.LOG"), "node 1: J\x94rg \xff\xab\r\n");
  // Three answers to the board's requests plus the WILL and the DONT sent above make five; the
  // size subnegotiation is not counted.
  EXPECT_TRUE(caller.wait_for_text("negotiations 5")) << caller.screen().dump();
  // Enter through the emulator's own keyboard: a CR alone.
  caller.type("abc");
  caller.press_key(VTERM_KEY_ENTER);
  EXPECT_TRUE(wait_until([&] { return read_file(dir / "STUB.LOG").ends_with("abc\r\n"); }))
      << read_file(dir / "STUB.LOG");
}

TEST(VtermCaller, TypedTextMustHaveCodePage437Bytes) {
  TempDir dir;
  TestBoard board(stub_board(dir));
  VtermCaller caller(board.port());
  // The euro sign has no byte in code page 437. The throw needs no door, so the board never
  // accepts this caller.
  EXPECT_THROW(caller.type("€"), std::invalid_argument);
}

TEST(VtermCaller, AgreesToEchoAndCharacterModeWhenAsked) {
  TempDir dir;
  TestBoard board(stub_board(dir));
  VtermCallerOptions options;
  options.agree_to_echo_and_sga = true;
  VtermCaller caller(board.port(), options);
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(caller.wait_for_screen(stub_ready)) << caller.screen().dump();
  // Agreeing takes three answers just as refusing does.
  EXPECT_EQ(caller.screen().row_trimmed(8), "negotiations 3");
}

TEST(TestBoard, RecordsHowEachDoorEnded) {
  struct Case {
    const char* name;
    std::function<void(VtermCaller&)> end;
    int status;
  };
  const Case cases[] = {
      {"the door ends itself", [](VtermCaller& caller) {
         caller.type("quit");
         caller.press_enter();
       }, 0},
      {"the caller hangs up", [](VtermCaller& caller) { caller.hang_up(HangUp::close); }, 3},
      {"the connection is reset", [](VtermCaller& caller) { caller.hang_up(HangUp::reset); }, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TestBoard board(stub_board(dir));
    VtermCaller caller(board.port());
    ASSERT_EQ(board.accept_caller(), 1);
    ASSERT_TRUE(caller.wait_for_screen(stub_ready)) << caller.screen().dump();
    // Taken before the action, so the one-second bound below covers the action as well as the
    // door's reaction.
    const auto before_end = std::chrono::steady_clock::now();
    c.end(caller);
    EXPECT_EQ(board.wait_for_exit(1, milliseconds(1000)), c.status);
    // Fetched again after the exit, because a DoorRun is a copy and one taken earlier would not
    // hold the end time.
    const DoorRun run = board.run(1);
    EXPECT_FALSE(run.running());
    EXPECT_LT(run.ended - before_end, milliseconds(1000));
    EXPECT_GE(run.ran_for(), milliseconds(0));
    EXPECT_EQ(run.ran_for(), board.run(1).ran_for()) << "the end is fixed once it is seen";
    EXPECT_FALSE(alive(run.pid));
    EXPECT_TRUE(board.all_ended());
    // Checked for "quit" alone; in the other cases the caller itself has already dropped the
    // connection.
    if (c.status == 0) {
      // The board kept no copy of the socket: the door's end closes it.
      EXPECT_TRUE(caller.wait_for_close(milliseconds(1000)));
    }
  }
}

TEST(TestBoard, TenCallersAtOnceShareTheWorkingDirectory) {
  TempDir dir;
  TestBoard board(stub_board(dir));
  std::vector<std::unique_ptr<VtermCaller>> callers;
  // All ten connect before the first is accepted, so the board has a full queue to work through.
  for (int i = 0; i < 10; ++i) callers.push_back(std::make_unique<VtermCaller>(board.port()));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(board.accept_caller(), i + 1);
  // Nodes go by the order of acceptance, which is the order of connection.
  for (int node = 1; node <= 10; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    VtermCaller& caller = *callers[static_cast<std::size_t>(node - 1)];
    ASSERT_TRUE(caller.wait_for_screen(stub_ready)) << caller.screen().dump();
    EXPECT_EQ(caller.screen().row_trimmed(1), "Stub door on node " + std::to_string(node));
    EXPECT_TRUE(caller.screen().row_trimmed(7).ends_with("socket, sockets 1"));
    const auto lines = lines_of(read_file(board.run(node).drop_file));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[10], std::to_string(node));
  }
  // Every caller types before any exit is awaited, so the ten doors run side by side and write to
  // the one STUB.LOG.
  for (int node = 1; node <= 10; ++node) {
    VtermCaller& caller = *callers[static_cast<std::size_t>(node - 1)];
    caller.type("caller " + std::to_string(node));
    caller.press_enter();
    caller.type("quit");
    caller.press_enter();
  }
  for (int node = 1; node <= 10; ++node) EXPECT_EQ(board.wait_for_exit(node), 0);
  auto records = lines_of(read_file(dir / "STUB.LOG"));
  // The doors write in no fixed order, so both lists are sorted. It is a text sort, which puts
  // "node 10:" before "node 1:", but the same way in both. Equal lists mean no record was lost,
  // doubled or mixed with another.
  std::sort(records.begin(), records.end());
  std::vector<std::string> expected;
  for (int node = 1; node <= 10; ++node) {
    expected.push_back("node " + std::to_string(node) + ": caller " + std::to_string(node));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(records, expected);
  // A set drops duplicates, so ten entries prove ten separate processes.
  std::set<pid_t> pids;
  for (const auto& run : board.runs()) pids.insert(run.pid);
  EXPECT_EQ(pids.size(), 10u);
}

TEST(TestBoard, HandsTheSocketOverAsStandardInputAndOutput) {
  TempDir dir;
  BoardOptions options = stub_board(dir);
  // The one socket becomes both descriptor 0 and descriptor 1, so the stub counts it twice, where
  // a socket handed over by number counts once.
  options.streams = DoorStreams::socket;
  options.drop_file.comm_type = 0;
  TestBoard board(options);
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(caller.wait_for_screen(stub_ready)) << caller.screen().dump();
  // Descriptors 0 and 1, and no other socket.
  EXPECT_EQ(caller.screen().row_trimmed(7), "fd 1 socket, sockets 2");
  caller.type("quit");
  caller.press_enter();
  EXPECT_EQ(board.wait_for_exit(1), 0);
}

TEST(TestBoard, LeavesNoDoorBehind) {
  TempDir dir;
  // Declared outside the block so that the process ids outlast the board, whose destruction at the
  // block's end is what is being tested.
  std::vector<pid_t> started;
  {
    BoardOptions options = stub_board(dir);
    // A door that starts a child of its own and ignores the hang-up.
    options.door.binary = "/bin/sh";
    // The trailing "true" keeps the shell from replacing itself with the last sleep, so there are
    // three processes: the shell and two sleeps. The drop file's path only becomes the script's
    // $0.
    options.door.arguments = {"-c", "sleep 600 & sleep 600; true", "{drop_file}"};
    TestBoard board(options);
    VtermCaller caller(board.port());
    ASSERT_EQ(board.accept_caller(), 1);
    const pid_t door = board.run(1).pid;
    // The door leads its own session and its children inherit it, so the session filter keeps
    // exactly the door's family among the processes found for this directory.
    const auto in_session = [&] {
      std::vector<pid_t> found;
      for (const pid_t pid : processes_in(dir.path())) {
        if (session_of(pid) == door) found.push_back(pid);
      }
      return found;
    };
    // The shell needs a moment to start its sleeps; collecting the ids earlier could miss one.
    ASSERT_TRUE(wait_until([&] { return in_session().size() == 3; }));
    started = in_session();
    caller.hang_up();
    // Nothing in the script reads the socket, so the hang-up alone ends nothing and the clean-up
    // is left to the board.
    EXPECT_TRUE(board.run(1).running());
  }
  // The sleeps would run for ten minutes by themselves, so their going within two seconds shows
  // that the whole session was ended, not just the shell.
  for (const pid_t pid : started) {
    SCOPED_TRACE(pid);
    EXPECT_TRUE(wait_until([&] { return !alive(pid); }, milliseconds(2000)));
  }
}

TEST(TestBoard, ADoorThatEndsAtOnceIsRecorded) {
  TempDir dir;
  BoardOptions options = stub_board(dir);
  options.door.arguments = {"not", "a", "door"};
  TestBoard board(options);
  VtermCaller caller(board.port());
  ASSERT_EQ(board.accept_caller(), 1);
  EXPECT_EQ(board.wait_for_exit(1), 2);
  EXPECT_EQ(read_file(board.run(1).stderr_file), "usage: stub_door --door FILE\n");
  EXPECT_TRUE(caller.wait_for_close());
  EXPECT_EQ(board.accept_caller(milliseconds(50)), std::nullopt) << "no second caller came";
}

TEST(TelnetClient, ShowsTheDoorThroughLuitInTmux) {
  TempDir dir;
  TestBoard board(stub_board(dir));
  // The terminal gets a directory apart from the door's.
  TempDir pane_dir;
  TmuxTerminal terminal(pane_dir.path(), telnet_client_options(board.port()));
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(terminal.wait_for_screen(stub_ready)) << terminal.screen().dump();
  const ScreenGrid grid = terminal.screen();
  EXPECT_EQ(grid.row_trimmed(1), "Stub door on node 1");
  EXPECT_EQ(grid.at(1, 1).foreground, Colour::indexed(7));
  EXPECT_EQ(grid.at(1, 1).background, Colour::indexed(4));
  EXPECT_TRUE(grid.at(1, 1).bold);
  EXPECT_EQ(grid.row_trimmed(2), "╔══╗ blink");
  EXPECT_EQ(grid.at(2, 1).foreground, Colour::indexed(3));
  EXPECT_TRUE(grid.at(2, 6).blink);
  // Stops at 0xFE; byte 255 is covered by the VtermCaller test.
  for (int byte = 0x80; byte < 0xFF; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    const int row = byte < 0xC0 ? 4 : 5;
    EXPECT_EQ(grid.at(row, 1 + (byte & 0x3F)).glyph, cp437_chart[static_cast<std::size_t>(byte)]);
  }
  // tmux answered the size request through the client.
  EXPECT_EQ(grid.row_trimmed(6), "size 80x25");
  // The client answered the board's requests (the door counts them).
  EXPECT_EQ(grid.row_trimmed(8), "negotiations 3");
  terminal.type("Jörg");
  terminal.press({"Enter"});
  // Enter reaches the log through tmux, the client and the door, so the test waits for the
  // finished line before comparing the whole file.
  ASSERT_TRUE(wait_until([&] { return read_file(dir / "STUB.LOG").ends_with("\r\n"); }))
      << terminal.screen().dump();
  EXPECT_EQ(read_file(dir / "STUB.LOG"), "node 1: J\x94rg\r\n");
  terminal.type("quit");
  terminal.press({"Enter"});
  EXPECT_EQ(board.wait_for_exit(1), 0);
  // The telnet client prints this itself when the connection closes, so it shows that the door's
  // end reached the caller.
  EXPECT_TRUE(terminal.wait_for_text("Connection closed by foreign host."))
      << terminal.screen().dump();
}

}  // namespace
}  // namespace qevnet::tests
