// qevnet behind boards as they are: every kind of drop file a board writes,
// the ways boards hand over their caller (a socket, standard streams, a
// pseudo-terminal, a socket under comm type 0), and the keys real callers
// send (0x7F for Backspace, CR NUL for Enter, UTF-8 through a board that
// converts the door's code page 437).
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "tests/support/drop_file_text.h"
#include "tests/support/process.h"
#include "tests/support/pty_program.h"
#include "tests/support/qevnet_door.h"
#include "tests/support/run_log_lines.h"
#include "tests/support/telnet_client.h"
#include "tests/support/terminal_test.h"
#include "tests/support/test_board.h"
#include "tests/support/vterm_caller.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;


// A 52-line DOOR.SYS with what the door reads; every other line blank, as
// some boards leave them.
std::string door_sys(std::string_view port, std::string_view seconds_left = "") {
  return door_sys_text({{1, std::string(port)}, {18, std::string(seconds_left)}, {20, "GR"}, {21, "25"}});
}

std::string door32_sys(std::string_view comm_type, std::string_view descriptor, std::string_view minutes = "60") {
  return drop_file_text({std::string(comm_type), std::string(descriptor), "", "", "", "Ada Lovelace", "countess", "",
                    std::string(minutes), "1", "1"});
}

// Nine answers typed ahead in one go on a door's pseudo-terminal, each
// ended as a telnet client's Enter (CR NUL) that a board relays unchanged.
std::string nine_answers_with_cr_nul() {
  std::string keys;
  for (const auto& answer : answers_up_to(field_count)) keys += answer + std::string("\r\0", 2);
  return keys;
}

// The door on a pseudo-terminal, started on its drop file in `dir`.
PtyProgram pty_door(const TempDir& dir, const std::string& drop_file_name, std::vector<std::string> more = {}) {
  std::vector<std::string> argv = {qevnet_binary().string(), "--door", (dir / drop_file_name).string()};
  argv.insert(argv.end(), more.begin(), more.end());
  return PtyProgram(argv, program_environment(), dir.path(), dir / "stderr.txt");
}

// The run ends: the closing text shows, and a key hands the caller back
// should the door wait for one.
void expect_closing_and_end(PtyProgram& program) {
  EXPECT_TRUE(program.read_until("Now your all done", 10s));
  program.type("x");
  const auto status = program.wait_for_exit(40s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
}

void expect_closing_and_end(TestBoard& board, VtermCaller& caller) {
  EXPECT_TRUE(caller.wait_for_text("Now your all done")) << caller.screen().dump();
  caller.type("x");
  EXPECT_EQ(board.wait_for_exit(1, 40s), 0);
}

// Every kind of drop file behind the test board: the caller on the socket
// that DOOR32.SYS names, and for the kinds that name none on the socket as
// standard input and output. Each gets the form, nine answers and the
// records.
TEST(DoorBoards, EveryKindOfDropFileBehindTheBoard) {
  struct Case {
    const char* name;
    DropFileKind kind;
    int comm_type;
    DoorStreams streams;
    std::string log;  // what the operator's log says, if anything
  };
  const Case cases[] = {
      {"DOOR32.SYS, comm type 2", DropFileKind::door32_sys, 2, DoorStreams::files, ""},
      {"DOOR32.SYS, comm type 0 naming the socket, /dev/null on standard input", DropFileKind::door32_sys, 0,
       DoorStreams::files, "the caller is served on that socket"},
      {"DOOR.SYS", DropFileKind::door_sys, 0, DoorStreams::socket, ""},
      {"DORINFO1.DEF", DropFileKind::dorinfo_def, 0, DoorStreams::socket, ""},
      {"CHAIN.TXT", DropFileKind::chain_txt, 0, DoorStreams::socket, ""},
      {"CALLINFO.BBS", DropFileKind::callinfo_bbs, 0, DoorStreams::socket, ""},
      {"SFDOORS.DAT", DropFileKind::sfdoors_dat, 0, DoorStreams::socket, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    BoardOptions options = qevnet_board(dir);
    options.drop_file.kind = c.kind;
    options.drop_file.comm_type = c.comm_type;
    options.streams = c.streams;
    // A door on standard streams speaks no telnet: the board keeps the
    // protocol to itself, as a board that runs doors on a terminal does.
    options.negotiate = c.streams == DoorStreams::files;
    TestBoard board(options);
    VtermCaller caller(board.port());
    ASSERT_EQ(board.accept_caller(), 1);
    ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column})) << caller.screen().dump();
    EXPECT_TRUE(caller.screen().contains("Ctrl+C quit")) << "the form is painted\n" << caller.screen().dump();
    ASSERT_NO_FATAL_FAILURE(answer_fields(caller, answers_up_to(field_count)));
    expect_closing_and_end(board, caller);
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(field_count)));
    EXPECT_EQ(caller.bells(), 0) << "no Enter rang the bell";
    const std::string log = without_run_lines(read_file(board.run(1).stderr_file));
    if (c.log.empty()) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
  }
}

// Boards write COM1: (or COM2: ...) for every caller who is not at the
// local keyboard; the caller is on the door's terminal all the same, and
// only the log tells the two apart.
TEST(DoorBoards, ADoorSysForARemoteCallerRunsOnTheDoorsTerminal) {
  const struct {
    std::string port;
    const char* log;
  } cases[] = {{"COM1:", " remote=yes\n"}, {"COM2", " remote=yes\n"}, {"COM0:", " remote=no\n"}};
  for (const auto& [port, log] : cases) {
    SCOPED_TRACE(port);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    write_file(dir / "DOOR.SYS", door_sys(port));
    PtyProgram program = pty_door(dir, "DOOR.SYS");
    ASSERT_TRUE(program.read_until("\x1b[4;10H", 10s)) << "no first field";
    program.type(nine_answers_with_cr_nul());
    ASSERT_NO_FATAL_FAILURE(expect_closing_and_end(program));
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(field_count)));
    const std::string stderr_text = read_file(dir / "stderr.txt");
    EXPECT_EQ(without_run_lines(stderr_text), "");
    const std::string start_line = stderr_text.substr(0, stderr_text.find('\n') + 1);
    EXPECT_NE(start_line.find(" start"), std::string::npos) << stderr_text;
    EXPECT_TRUE(start_line.ends_with(log)) << stderr_text;
  }
}

// A board that writes comm type 2 but no socket (-1, or one the door did
// not inherit) and runs the door on a pseudo-terminal: the door serves the
// caller there, and the log says why.
TEST(DoorBoards, ADoor32SysWithoutASocketRunsOnTheTerminalItWasGiven) {
  const struct {
    const char* descriptor;
    const char* log;
  } cases[] = {
      {"-1", "door32.sys line 2: no descriptor is named; the caller is served on standard input and output"},
      {"", "door32.sys line 2: no descriptor is named; the caller is served on standard input and output"},
      {"77", "door32.sys line 2: descriptor 77 is not open (the board must let the door inherit it: not "
             "close-on-exec); the caller is served on standard input and output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.descriptor);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    write_file(dir / "door32.sys", door32_sys("2", c.descriptor));
    PtyProgram program = pty_door(dir, "door32.sys");
    ASSERT_TRUE(program.read_until("\x1b[4;10H", 10s)) << "no first field";
    program.type(nine_answers_with_cr_nul());
    ASSERT_NO_FATAL_FAILURE(expect_closing_and_end(program));
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(answers_up_to(field_count)));
    EXPECT_NE(read_file(dir / "stderr.txt").find(c.log), std::string::npos) << read_file(dir / "stderr.txt");
  }
}

// A board that relays its caller's telnet bytes to the door's terminal
// unchanged: Enter comes as CR NUL in one write. The NUL is part of the
// Enter, not a key that rings the bell; a NUL on its own still is one.
TEST(DoorBoards, EnterAsCrNulOnAPseudoTerminalRingsNoBell) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  write_file(dir / "DOOR.SYS", door_sys("COM0:"));
  PtyProgram program = pty_door(dir, "DOOR.SYS");
  ASSERT_TRUE(program.read_until("\x1b[4;10H", 10s)) << "no first field";
  program.type("alice");
  ASSERT_TRUE(program.read_until("alice", 5s));
  const std::size_t before_enter = program.output().size();
  program.type(std::string_view("\r\0", 2));
  ASSERT_TRUE(program.read_until("\x1b[6;10H", 5s)) << "no second field";
  program.type("bob");
  ASSERT_TRUE(program.read_until("bob", 5s));
  EXPECT_EQ(program.output().find('\a', before_enter), std::string::npos) << "a bell after CR NUL";
  program.type(std::string_view("\0", 1));  // Ctrl+2 on its own: the bell, as ever
  EXPECT_TRUE(program.read_until("\a", 5s));
  program.type(std::string_view("\r\0", 2));
  ASSERT_TRUE(program.read_until("\x1b[8;10H", 5s)) << "no third field";
  ::kill(program.pid(), SIGTERM);  // ends the run in order; the answers stay
  ASSERT_TRUE(program.wait_for_exit(10s));
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"alice", "bob"}));
}

// A board that converts the door's code page 437 to UTF-8 for a modern
// caller passes the caller's keys on unconverted: a UTF-8 character that
// comes whole is read as that character, stored as its code page 437 byte.
// --charset=cp437 says the board converts both ways; --charset=utf8 that
// the caller's terminal is UTF-8 throughout.
TEST(DoorBoards, AUtf8CallersKeysAreStoredInCodePage437) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string typed;
    std::string stored;
    std::string echoed;
  } cases[] = {
      {"default", {}, "Zo\xc3\xab", "Zo\x89", "Zo\x89"},
      {"a character code page 437 lacks rings the bell", {}, "Zo\xe2\x82\xac", "Zo", "Zo\a"},
      {"code page 437 bytes stay themselves", {}, "Zo\x89", "Zo\x89", "Zo\x89"},
      {"--charset=cp437", {"--charset=cp437"}, "Zo\xc3\xab", "Zo\xc3\xab", "Zo\xc3\xab"},
      {"--charset=utf8", {"--charset=utf8"}, "Zo\xc3\xab", "Zo\x89", "Zo\xc3\xab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    write_file(dir / "DOOR.SYS", door_sys("COM1:"));
    PtyProgram program = pty_door(dir, "DOOR.SYS", c.options);
    ASSERT_TRUE(program.read_until("\x1b[4;10H", 10s)) << "no first field";
    program.type(c.typed);
    EXPECT_TRUE(program.read_until(c.echoed, 5s)) << "echo";
    program.type(std::string_view("\r\0", 2));
    // The second field's echo (the way the cursor gets there depends on
    // where the first answer left it).
    program.type("~");
    ASSERT_TRUE(program.read_until("~", 5s)) << "no second field";
    ::kill(program.pid(), SIGTERM);  // ends the run in order; the answers stay
    ASSERT_TRUE(program.wait_for_exit(10s));
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({c.stored}));
  }
}

// A UTF-8 caller on a real terminal emulator: with --charset=utf8 the form
// and the echo are UTF-8, and the answer lands in code page 437. Through a
// board that converts (no option), the same keys give the same record.
TEST(DoorBoards, AUtf8CallerOnATerminalEmulator) {
  for (const bool utf8_door : {true, false}) {
    SCOPED_TRACE(utf8_door ? "--charset=utf8" : "the board converts");
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    TestBoard board(qevnet_board(dir, utf8_door ? std::vector<std::string>{"--charset=utf8"}
                                                : std::vector<std::string>{}));
    VtermCallerOptions options;
    options.utf8 = utf8_door;
    VtermCaller caller(board.port(), options);
    ASSERT_EQ(board.accept_caller(), 1);
    ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column})) << caller.screen().dump();
    EXPECT_TRUE(caller.screen().contains("Ctrl+C quit")) << caller.screen().dump();
    if (utf8_door) {
      caller.type("Zo\u00eb");
    } else {
      caller.send_data("Zo\xc3\xab");  // the board passes the caller's UTF-8 keys on
    }
    ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column + 3})) << caller.screen().dump();
    EXPECT_EQ(caller.screen().at(field_row(1), field_column + 2).glyph, U'\u00eb');
    caller.press_enter();
    ASSERT_TRUE(caller.wait_for_cursor({field_row(2), field_column}));
    caller.hang_up();
    EXPECT_EQ(board.wait_for_exit(1), 0);
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"Zo\x89"}));
  }
}

// Debian's telnet client sends 0x7F for Backspace: it erases backwards, at
// the end of the answer and inside it.
TEST(DoorBoards, BackspaceAs0x7FErasesBackwardsThroughARealTelnetClient) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  TestBoard board(qevnet_board(dir));
  TempDir pane_dir;
  TmuxTerminal terminal(pane_dir.path(), telnet_client_options(board.port()));
  ASSERT_EQ(board.accept_caller(), 1);
  ASSERT_TRUE(terminal.wait_for_cursor({field_row(1), field_column})) << terminal.screen().dump();
  terminal.type("abcd");
  ASSERT_TRUE(terminal.wait_for_cursor({field_row(1), field_column + 4}));
  terminal.press({"BSpace"});
  ASSERT_TRUE(terminal.wait_for_cursor({field_row(1), field_column + 3})) << "Backspace at the end";
  terminal.press({"Left"});
  ASSERT_TRUE(terminal.wait_for_cursor({field_row(1), field_column + 2}));
  terminal.press({"BSpace"});
  ASSERT_TRUE(terminal.wait_for_cursor({field_row(1), field_column + 1})) << "Backspace inside";
  EXPECT_TRUE(terminal.screen().row_text(field_row(1)).find("ac") != std::string::npos)
      << terminal.screen().dump();
  terminal.press({"Enter"});
  ASSERT_TRUE(terminal.wait_for_cursor({field_row(2), field_column}));
  terminal.press({"C-c"});
  ASSERT_TRUE(terminal.wait_for_text("Hit any key"));
  terminal.type("x");
  EXPECT_EQ(board.wait_for_exit(1), 0);
  EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"ac"}));
}

// Boards that mean "no limit" write huge times: the session stays open
// (and the clock arithmetic stays in range: the sanitizers would end the
// run at once).
TEST(DoorBoards, AHugeTimeLeftLeavesTheSessionOpen) {
  const struct {
    const char* file_name;
    std::string content;
  } cases[] = {
      {"door32.sys", door32_sys("0", "-1", "2147483647")},
      {"door32.sys", door32_sys("0", "-1", "200000000")},
      {"DOOR.SYS", door_sys("COM1:", "9999999999")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    write_file(dir / c.file_name, c.content);
    PtyProgram program = pty_door(dir, c.file_name);
    ASSERT_TRUE(program.read_until("\x1b[4;10H", 10s)) << "no first field";
    program.type(std::string("first\r", 6));
    ASSERT_TRUE(program.read_until("\x1b[6;10H", 5s)) << "no second field";
    EXPECT_FALSE(program.read_until("Your time is up", 1s));
    EXPECT_FALSE(program.wait_for_exit(100ms)) << "the run ended";
    EXPECT_EQ(read_file(dir / "stderr.txt").find("runtime error"), std::string::npos) << read_file(dir / "stderr.txt");
  }
}

// Descriptors that are not a caller's connection, and drop files whose
// lines the door uses cannot be read: refused before anything is drawn or
// written, with one line naming the file and the line, status 2.
TEST(DoorBoards, WhatCannotReachTheCallerIsRefusedWithItsLine) {
  const auto socket_of = [](int type, bool listening, bool close_on_exec) {
    const int fd = ::socket(AF_INET, type | (close_on_exec ? SOCK_CLOEXEC : 0), 0);
    if (listening) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      ::listen(fd, 1);
    }
    return fd;
  };
  struct Case {
    const char* what;
    std::function<int()> descriptor;  // opened for the door, inherited; -1: none
    std::string file_name;
    std::function<std::string(int)> content;
    std::string message;
  };
  const auto door32_on = [](int fd) { return door32_sys("2", std::to_string(fd)); };
  const Case cases[] = {
      {"a listening socket", [&] { return socket_of(SOCK_STREAM, true, false); }, "door32.sys", door32_on,
       "door32.sys line 2: descriptor {fd} is a listening socket, not a caller's connection"},
      {"a UDP socket", [&] { return socket_of(SOCK_DGRAM, false, false); }, "door32.sys", door32_on,
       "door32.sys line 2: descriptor {fd} is a datagram socket, not a caller's connection"},
      {"an unconnected socket", [&] { return socket_of(SOCK_STREAM, false, false); }, "door32.sys", door32_on,
       "door32.sys line 2: descriptor {fd} is a socket that is not connected"},
      {"a socket not inherited", [&] { return socket_of(SOCK_STREAM, false, true); }, "door32.sys", door32_on,
       "door32.sys line 2: descriptor {fd} is not open (the board must let the door inherit it: not "
       "close-on-exec), and standard input is no terminal to serve the caller on instead"},
      {"no socket, and no terminal", [] { return -1; }, "door32.sys",
       [](int) { return door32_sys("2", "-1"); }, "door32.sys line 2: no descriptor is named, and standard input is no terminal to serve the caller on instead"},
      {"a serial line that is not a terminal", [] { return -1; }, "door32.sys",
       [](int) { return door32_sys("1", "1"); }, "door32.sys line 2: descriptor 1 is not a terminal"},
      {"DORINFO1.DEF graphics in words", [] { return -1; }, "DORINFO1.DEF",
       [](int) {
         return drop_file_text({"B", "S", "O", "COM1", "", "", "Ada", "L", "", "ANSI", "", "60"});
       },
       "DORINFO1.DEF line 10: 'ANSI' is not a number"},
      {"CHAIN.TXT of 21 lines", [] { return -1; }, "chain.txt",
       [](int) { return drop_file_text(std::vector<std::string>(21, "")); }, "chain.txt has 21 lines, 22 are needed"},
      {"CALLINFO.BBS neither COLOR nor MONO", [] { return -1; }, "CALLINFO.BBS",
       [](int) {
         std::vector<std::string> lines(35, "");
         lines[5] = "VGA";
         return drop_file_text(lines);
       },
       "CALLINFO.BBS line 6: 'VGA' is neither COLOR nor MONO"},
      {"SFDOORS.DAT minutes that do not parse", [] { return -1; }, "SFDOORS.DAT",
       [](int) {
         std::vector<std::string> lines(24, "");
         lines[6] = "1:00";
         return drop_file_text(lines);
       },
       "SFDOORS.DAT line 7: '1:00' is not a number"},
      {"DOOR.SYS time no integer holds", [] { return -1; }, "DOOR.SYS",
       [](int) { return door_sys("COM1:", "99999999999999999999"); },
       "DOOR.SYS line 18: '99999999999999999999' is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    const int fd = c.descriptor();
    write_file(dir / c.file_name, c.content(fd));
    ChildSpec program;
    program.argv = {qevnet_binary().string(), "--door", c.file_name};
    program.environment = program_environment();
    program.working_directory = dir.path();
    program.stdout_file = dir / "stdout.txt";
    program.stderr_file = dir / "stderr.txt";
    const auto status = wait_child(spawn_child(program), 10s);
    if (fd >= 0) ::close(fd);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 2);
    std::string message = "qevnet: " + c.message + "\n";
    if (const auto at = message.find("{fd}"); at != std::string::npos) message.replace(at, 4, std::to_string(fd));
    EXPECT_EQ(read_file(dir / "stderr.txt"), message);
    EXPECT_EQ(read_file(dir / "stdout.txt"), "") << "drawn";
    EXPECT_FALSE(std::filesystem::exists(dir / "QEVNET.APP"));
  }
}

}  // namespace
}  // namespace qevnet::tests
