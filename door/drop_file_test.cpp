/*
 * Checks what the drop file parser, the file reader and the message builder give for good and bad
 * input. Builder functions return each format as a list of lines; a test swaps or cuts single
 * lines, joins them into file content and passes that through a helper that unwraps the expected
 * side of the result. Larger tests are tables whose loop names the case in each failure. The
 * parser tests work in memory; the reader tests use files in a scratch directory and the installed
 * samples, which need an environment variable.
 */
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_test_support.h"

namespace qevnet::door {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// The end follows the last line as well. A test that wants a file without it removes it
// afterwards.
std::string joined(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string content;
  for (const auto& line : lines) content.append(line).append(end);
  return content;
}

// A DOOR32.SYS as a telnet board writes it: the caller on descriptor 7.
std::vector<std::string> door32_lines() {
  return {"2", "7", "115200", "Quorl Haven BBS 2.1", "17", "Ada Lovelace", "countess", "110",
          "42", "1", "3"};
}

// The 52-line DOOR.SYS of a caller on serial port 1.
std::vector<std::string> door_sys_lines() {
  return {"COM1:",        "38400",       "8",          "2",          "38400",      "Y",
          "Y",            "Y",           "Y",          "Ada Lovelace", "London",   "555-1234",
          "555-5678",     "",            "110",        "42",         "01/15/24",   "3600",
          "60",           "GR",          "23",         "N",          "1,2,3",      "1",
          "12/31/99",     "17",          "Z",          "0",          "0",          "0",
          "9999",         "01/01/70",    "C:\\BBS\\",  "C:\\BBS\\",  "Sysop",      "countess",
          "00:05",        "Y",           "N",          "Y",          "7",          "0",
          "01/15/24",     "10:00",       "09:00",      "9999",       "0",          "0",
          "0",            "None",        "0",          "0"};
}

// Takes the lines by value, so a shared sample stays as it was and calls can be nested to change
// several lines.
std::vector<std::string> with_line(std::vector<std::string> lines, std::size_t line,
                                   std::string text) {
  // `line` counts from 1, like the line numbers in problems. at() throws if a test names a line
  // that the sample lacks.
  lines.at(line - 1) = std::move(text);
  return lines;
}

// Unwraps a result that should be good. ASSERT macros need a function that returns void, so this
// records a failure and returns a default DoorInfo, and the calling test goes on to its own
// checks.
DoorInfo parsed(std::string_view name, std::string_view content) {
  auto result = parse_drop_file(name, content);
  if (const auto* problem = std::get_if<DropFileProblem>(&result)) {
    ADD_FAILURE() << "line " << problem->line << ": " << problem->what;
    return {};
  }
  return std::get<DoorInfo>(result);
}

// The counterpart for input that should be refused: content that parses is recorded as a failure,
// and the empty problem returned then does not match the expected text either.
DropFileProblem problem_of(std::string_view name, std::string_view content) {
  auto result = parse_drop_file(name, content);
  if (!std::holds_alternative<DropFileProblem>(result)) {
    ADD_FAILURE() << "parsed without a problem";
    return {};
  }
  return std::get<DropFileProblem>(result);
}

// The other kinds, each as a board writes it for a remote caller.
std::vector<std::string> dorinfo_lines() {
  return {"Quorl Haven BBS", "Sys", "Op", "COM1", "38400 BAUD,N,8,1", "0", "ADA", "LOVELACE",
          "London", "1", "110", "42", "-1"};
}

std::vector<std::string> chain_lines() {
  return {"17",        "countess", "Ada Lovelace", "",          "36",     "F",     "100",  "01/15/24",
          "80",        "24",       "110",          "0",         "0",      "1",     "0",    "2520",
          "C:\\BBS\\", "C:\\BBS\\", "240115.LOG",  "BBS.LOG",   "38400",  "1",     "Quorl Haven BBS",
          "Sysop",     "36000",    "0",            "0",         "0",      "0",     "0",    "8N1"};
}

std::vector<std::string> callinfo_lines() {
  std::vector<std::string> lines = {"Ada Lovelace", "3",   "London",   "110",       "42",     "COLOR",
                                    "secret",       "17",  "0",        "10:00",     "10:00 01/15/24",
                                    "A",            "0",   "100",      "0",         "10",     "555-1234",
                                    "01/15/24 10:00", "EXPERT", "All", "01/01/24",  "190",    "24",
                                    "808",          "0",   "2",        "8",         "REMOTE", "COM1",
                                    "12/10/15",     "38400", "FALSE",  "Normal Connection", "01/15/24 10:00",
                                    "3",            "0"};
  return lines;
}

std::vector<std::string> sfdoors_lines() {
  return {"17",   "Ada Lovelace", "secret", "Ada",   "38400", "1",     "42",    "36000",
          "C:\\SF\\", "TRUE",     "110",    "0",     "2",     "60",    "35000", "0",
          "FALSE", "FALSE",       "FALSE",  "38400", "TRUE",  "1",     "1",     "3"};
}

// One case for each kind, with every field of DoorInfo compared. It shows which fields a format
// cannot give: those must keep their defaults.
TEST(ParseDropFile, EachKindGivesWhatTheDoorUses) {
  struct Case {
    const char* file_name;
    std::vector<std::string> lines;
    DropFileKind kind;
    CommType comm;
    int descriptor;
    bool remote;
    std::string real_name, handle;
    // Compared in seconds, so the minutes in the table convert without loss: minutes(42) equals
    // seconds(2520).
    std::optional<seconds> time_left;
    Emulation emulation;
    std::optional<int> screen_rows;
    int node;
  };
  // Comm type and descriptor differ from local and -1 only for DOOR32.SYS. An empty `{}` means
  // that no screen length is expected. The 1 for DORINFO1.DEF comes from its name, and the 0 for
  // CHAIN.TXT from having no node line that is read.
  const Case cases[] = {
      {"door32.sys", door32_lines(), DropFileKind::door32_sys, CommType::telnet, 7, true, "Ada Lovelace",
       "countess", minutes(42), Emulation::ansi, {}, 3},
      {"DOOR.SYS", door_sys_lines(), DropFileKind::door_sys, CommType::local, -1, true, "Ada Lovelace", "",
       seconds(3600), Emulation::ansi, 23, 2},
      {"DORINFO1.DEF", dorinfo_lines(), DropFileKind::dorinfo_def, CommType::local, -1, true, "ADA LOVELACE", "",
       minutes(42), Emulation::ansi, {}, 1},
      {"CHAIN.TXT", chain_lines(), DropFileKind::chain_txt, CommType::local, -1, true, "Ada Lovelace", "countess",
       seconds(2520), Emulation::ansi, 24, 0},
      {"CALLINFO.BBS", callinfo_lines(), DropFileKind::callinfo_bbs, CommType::local, -1, true, "Ada Lovelace", "",
       minutes(42), Emulation::ansi, 24, 3},
      {"SFDOORS.DAT", sfdoors_lines(), DropFileKind::sfdoors_dat, CommType::local, -1, true, "Ada Lovelace", "",
       minutes(42), Emulation::ansi, {}, 3},
  };
  for (const auto& c : cases) {
    // Adds the file name to every failure in this round, as the checks below are the same lines
    // for all kinds.
    SCOPED_TRACE(c.file_name);
    const DoorInfo info = parsed(c.file_name, joined(c.lines));
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.comm, c.comm);
    EXPECT_EQ(info.descriptor, c.descriptor);
    EXPECT_EQ(info.remote, c.remote);
    EXPECT_EQ(info.real_name, c.real_name);
    EXPECT_EQ(info.handle, c.handle);
    EXPECT_EQ(info.time_left, c.time_left);
    EXPECT_EQ(info.emulation, c.emulation);
    EXPECT_EQ(info.screen_rows, c.screen_rows);
    EXPECT_EQ(info.node, c.node);
  }
}

// The line numbers that no kind reads: every one of them may be blank or
// hold anything at all.
TEST(ParseDropFile, LinesTheDoorDoesNotUseMayHoldAnything) {
  // Guards the list of lines that each format reads. A parser that begins to read another line
  // fails here until that line is added to `used`.
  struct Kind {
    const char* file_name;
    std::vector<std::string> lines;
    // Counted from 1. For DOOR.SYS both 18 and 19 are listed, although 19 is read only when 18 is
    // blank.
    std::vector<std::size_t> used;
  };
  const Kind kinds[] = {
      {"door32.sys", door32_lines(), {1, 2, 6, 7, 9, 10, 11}},
      {"door.sys", door_sys_lines(), {1, 4, 10, 18, 19, 20, 21}},
      {"dorinfo1.def", dorinfo_lines(), {4, 7, 8, 10, 12}},
      {"chain.txt", chain_lines(), {2, 3, 10, 14, 16, 22}},
      {"callinfo.bbs", callinfo_lines(), {1, 5, 6, 23, 28, 35}},
      {"sfdoors.dat", sfdoors_lines(), {2, 5, 7, 10, 24}},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.file_name);
    // The untouched sample provides the expected values, so the table need not repeat them.
    const DoorInfo expected = parsed(kind.file_name, joined(kind.lines));
    // Chosen to upset a reader in different ways: nothing, only blanks, text with an escape
    // sequence, and a number too large for long long. The last would be reported as out of range
    // wherever a number is read.
    for (const std::string filler : {"", "  ", "junk \x1b[2J", "-99999999999999999999999"}) {
      // A fresh copy for each filler, with all unused lines replaced at once.
      std::vector<std::string> lines = kind.lines;
      for (std::size_t line = 1; line <= lines.size(); ++line) {
        if (std::find(kind.used.begin(), kind.used.end(), line) == kind.used.end()) lines[line - 1] = filler;
      }
      // A filler that makes the parse fail is reported by parsed() itself; the checks below catch
      // one that changes a value without failing.
      const DoorInfo info = parsed(kind.file_name, joined(lines));
      EXPECT_EQ(info.descriptor, expected.descriptor);
      EXPECT_EQ(info.real_name, expected.real_name);
      EXPECT_EQ(info.time_left, expected.time_left);
      EXPECT_EQ(info.emulation, expected.emulation);
      EXPECT_EQ(info.screen_rows, expected.screen_rows);
      EXPECT_EQ(info.node, expected.node);
    }
  }
}

// Variations that must be accepted: line ends, file length, letter case, blanks, defaults and
// limits. Each case changes one or two lines of a sample, so what differs from the sample's values
// is the effect of that change.
TEST(ParseDropFile, GoodFilesInAllTheirForms) {
  struct Case {
    const char* name;
    std::string file_name;
    std::string content;
    CommType comm;
    int descriptor;
    std::optional<seconds> time_left;
    Emulation emulation;
    std::optional<int> screen_rows;
    int node;
    // A case that leaves this out expects a remote caller; the local ones write false at the end.
    bool remote = true;
  };
  const auto door32 = door32_lines();
  const auto door = door_sys_lines();
  // Joined with a bare LF so that removing one byte takes the whole line end. After CR LF the CR
  // would stay behind.
  std::string no_last_line_end = joined(door32, "\n");
  no_last_line_end.pop_back();
  const std::vector<std::string> first_21(door.begin(), door.begin() + 21);
  const std::vector<std::string> first_31(door.begin(), door.begin() + 31);
  std::vector<std::string> dorinfo_12 = dorinfo_lines();
  dorinfo_12.resize(12);
  const auto local = CommType::local;
  const auto telnet = CommType::telnet;
  const auto ansi = Emulation::ansi;
  const auto ascii = Emulation::ascii;
  // 24 hours, or 1440 minutes, so the case with 1441 is the first whole minute beyond the cap.
  const auto day = longest_time_left;
  const Case cases[] = {
      {"LF line ends", "door32.sys", joined(door32, "\n"), telnet, 7, minutes(42), ansi, {}, 3},
      {"no line end after the last line", "door32.sys", no_last_line_end, telnet, 7, minutes(42), ansi, {}, 3},
      {"an end-of-file mark after the last line", "door32.sys", joined(door32) + "\x1a", telnet, 7, minutes(42),
       ansi, {}, 3},
      {"more lines than needed", "door32.sys", joined(door32) + "extra\r\n", telnet, 7, minutes(42), ansi, {}, 3},
      {"name in mixed case with a directory", "/bbs/node3/Door32.Sys", joined(door32), telnet, 7, minutes(42),
       ansi, {}, 3},
      {"blanks around numbers", "door32.sys", joined(with_line(with_line(door32, 2, " \t7 "), 9, "42 ")), telnet,
       7, minutes(42), ansi, {}, 3},
      {"local caller: the descriptor is not used", "door32.sys",
       joined(with_line(with_line(door32, 1, "0"), 2, "-1")), local, -1, minutes(42), ansi, {}, 3, false},
      {"local caller: line 2 as a socket", "door32.sys", joined(with_line(door32, 1, "0")), local, 7, minutes(42),
       ansi, {}, 3, false},
      {"local caller: line 2 unreadable names none", "door32.sys",
       joined(with_line(with_line(door32, 1, "0"), 2, "none")), local, -1, minutes(42), ansi, {}, 3, false},
      {"comm type blank: local", "door32.sys", joined(with_line(with_line(door32, 1, ""), 2, "")), local, -1,
       minutes(42), ansi, {}, 3, false},
      {"serial caller", "door32.sys", joined(with_line(door32, 1, "1")), CommType::serial, 7, minutes(42), ansi,
       {}, 3},
      {"descriptor 0", "door32.sys", joined(with_line(door32, 2, "0")), telnet, 0, minutes(42), ansi, {}, 3},
      {"telnet without a socket (-1)", "door32.sys", joined(with_line(door32, 2, "-1")), telnet, -1, minutes(42),
       ansi, {}, 3},
      {"telnet with the descriptor blank", "door32.sys", joined(with_line(door32, 2, "")), telnet, -1,
       minutes(42), ansi, {}, 3},
      {"no time left", "door32.sys", joined(with_line(door32, 9, "0")), telnet, 7, minutes(0), ansi, {}, 3},
      {"time left blank: no limit", "door32.sys", joined(with_line(door32, 9, "")), telnet, 7, std::nullopt, ansi,
       {}, 3},
      {"2147483647 minutes: a day", "door32.sys", joined(with_line(door32, 9, "2147483647")), telnet, 7, day, ansi,
       {}, 3},
      {"200000000 minutes: a day", "door32.sys", joined(with_line(door32, 9, "200000000")), telnet, 7, day, ansi,
       {}, 3},
      {"the most minutes a number holds: a day", "door32.sys",
       joined(with_line(door32, 9, "9223372036854775807")), telnet, 7, day, ansi, {}, 3},
      {"a day and a minute: a day", "door32.sys", joined(with_line(door32, 9, "1441")), telnet, 7, day, ansi, {},
       3},
      {"ASCII", "door32.sys", joined(with_line(door32, 10, "0")), telnet, 7, minutes(42), ascii, {}, 3},
      {"Avatar", "door32.sys", joined(with_line(door32, 10, "2")), telnet, 7, minutes(42), Emulation::avatar, {},
       3},
      {"RIP", "door32.sys", joined(with_line(door32, 10, "3")), telnet, 7, minutes(42), Emulation::rip, {}, 3},
      {"max graphics", "door32.sys", joined(with_line(door32, 10, "4")), telnet, 7, minutes(42),
       Emulation::max_graphics, {}, 3},
      {"emulation blank: ANSI", "door32.sys", joined(with_line(door32, 10, " ")), telnet, 7, minutes(42), ansi, {},
       3},
      {"node blank", "door32.sys", joined(with_line(door32, 11, "")), telnet, 7, minutes(42), ansi, {}, 0},
      {"DOOR.SYS, 21 lines", "door.sys", joined(first_21), local, -1, seconds(3600), ansi, 23, 2},
      {"DOOR.SYS, the 31-line form", "door.sys", joined(first_31, "\n"), local, -1, seconds(3600), ansi, 23, 2},
      {"DOOR.SYS, local", "door.sys", joined(with_line(door, 1, "COM0:")), local, -1, seconds(3600), ansi, 23, 2,
       false},
      {"DOOR.SYS, local without a colon", "door.sys", joined(with_line(door, 1, "com0")), local, -1,
       seconds(3600), ansi, 23, 2, false},
      {"DOOR.SYS, port blank: local", "door.sys", joined(with_line(door, 1, "")), local, -1, seconds(3600), ansi,
       23, 2, false},
      {"DOOR.SYS, port 2", "door.sys", joined(with_line(door, 1, "COM2:")), local, -1, seconds(3600), ansi, 23, 2},
      {"DOOR.SYS, port 10", "door.sys", joined(with_line(door, 1, "COM10:")), local, -1, seconds(3600), ansi, 23,
       2},
      {"DOOR.SYS, minutes when the seconds are blank", "door.sys", joined(with_line(door, 18, " ")), local, -1,
       minutes(60), ansi, 23, 2},
      {"DOOR.SYS, no limit when both are blank", "door.sys", joined(with_line(with_line(door, 18, ""), 19, "")),
       local, -1, std::nullopt, ansi, 23, 2},
      {"DOOR.SYS, 9999999999 seconds: a day", "door.sys", joined(with_line(door, 18, "9999999999")), local, -1,
       day, ansi, 23, 2},
      {"DOOR.SYS, gr in lower case", "door.sys", joined(with_line(door, 20, "gr")), local, -1, seconds(3600), ansi,
       23, 2},
      {"DOOR.SYS, no graphics", "door.sys", joined(with_line(door, 20, "NG")), local, -1, seconds(3600), ascii, 23,
       2},
      {"DOOR.SYS, 7-bit", "door.sys", joined(with_line(door, 20, "7E")), local, -1, seconds(3600), ascii, 23, 2},
      {"DOOR.SYS, graphics blank: ANSI", "door.sys", joined(with_line(door, 20, "")), local, -1, seconds(3600),
       ansi, 23, 2},
      {"DOOR.SYS, screen length unknown", "door.sys", joined(with_line(door, 21, "0")), local, -1, seconds(3600),
       ansi, std::nullopt, 2},
      {"DOOR.SYS, screen length blank", "door.sys", joined(with_line(door, 21, "")), local, -1, seconds(3600),
       ansi, std::nullopt, 2},
      {"DOOR.SYS, node blank", "door.sys", joined(with_line(door, 4, "")), local, -1, seconds(3600), ansi, 23, 0},
      {"DORINFO1.DEF, 12 lines", "dorinfo1.def", joined(dorinfo_12), local, -1, minutes(42), ansi, {}, 1},
      {"DORINFO9.DEF is node 9", "DORINFO9.DEF", joined(dorinfo_lines()), local, -1, minutes(42), ansi, {}, 9},
      {"DORINFO0.DEF is node 10", "DorInfo0.Def", joined(dorinfo_lines()), local, -1, minutes(42), ansi, {}, 10},
      {"DORINFOA.DEF is node 11", "dorinfoa.def", joined(dorinfo_lines()), local, -1, minutes(42), ansi, {}, 11},
      {"DORINFOZ.DEF is node 36", "DORINFOZ.DEF", joined(dorinfo_lines()), local, -1, minutes(42), ansi, {}, 36},
      {"DORINFO1.DEF, local", "dorinfo1.def", joined(with_line(dorinfo_lines(), 4, "COM0")), local, -1,
       minutes(42), ansi, {}, 1, false},
      {"DORINFO1.DEF, no graphics", "dorinfo1.def", joined(with_line(dorinfo_lines(), 10, "0")), local, -1,
       minutes(42), ascii, {}, 1},
      {"DORINFO1.DEF, graphics 2", "dorinfo1.def", joined(with_line(dorinfo_lines(), 10, "2")), local, -1,
       minutes(42), ansi, {}, 1},
      {"CHAIN.TXT, no ANSI", "chain.txt", joined(with_line(chain_lines(), 14, "0")), local, -1, seconds(2520),
       ascii, 24, 0},
      {"CHAIN.TXT, local", "chain.txt", joined(with_line(chain_lines(), 22, "0")), local, -1, seconds(2520), ansi,
       24, 0, false},
      {"CHAIN.TXT, rows 0", "chain.txt", joined(with_line(chain_lines(), 10, "0")), local, -1, seconds(2520), ansi,
       std::nullopt, 0},
      {"CALLINFO.BBS, MONO", "callinfo.bbs", joined(with_line(callinfo_lines(), 6, "mono")), local, -1,
       minutes(42), ascii, 24, 3},
      {"CALLINFO.BBS, local", "callinfo.bbs", joined(with_line(callinfo_lines(), 28, "LOCAL")), local, -1,
       minutes(42), ansi, 24, 3, false},
      {"SFDOORS.DAT, no ANSI", "sfdoors.dat", joined(with_line(sfdoors_lines(), 10, "FALSE")), local, -1,
       minutes(42), ascii, {}, 3},
      {"SFDOORS.DAT, local", "sfdoors.dat", joined(with_line(sfdoors_lines(), 5, "0")), local, -1, minutes(42),
       ansi, {}, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The names are left out of this table; other tests compare them.
    const DoorInfo info = parsed(c.file_name, c.content);
    EXPECT_EQ(info.comm, c.comm);
    EXPECT_EQ(info.descriptor, c.descriptor);
    EXPECT_EQ(info.time_left, c.time_left);
    EXPECT_EQ(info.emulation, c.emulation);
    EXPECT_EQ(info.screen_rows, c.screen_rows);
    EXPECT_EQ(info.node, c.node);
    EXPECT_EQ(info.remote, c.remote);
  }
}

// Names and handles are taken as they stand, unlike numbers and words, which are trimmed before
// use.
TEST(ParseDropFile, TextFieldsKeepTheFilesBytes) {
  // Code page 437 bytes and blanks are the caller's, not ours to change;
  // only the line end goes.
  const std::string name = "J\x94rg \x8e" "rger ";
  // The name ends in a blank and holds bytes above 127, so trimming or converting it would show.
  const DoorInfo info = parsed("door32.sys", joined(with_line(door32_lines(), 6, name)));
  EXPECT_EQ(info.real_name, name);
  // A blank handle is accepted and stays empty instead of counting as a problem.
  EXPECT_EQ(parsed("door32.sys", joined(with_line(door32_lines(), 7, ""))).handle, "");
  // DORINFO's two names make one, without blanks at the seams.
  EXPECT_EQ(parsed("dorinfo1.def", joined(with_line(dorinfo_lines(), 8, " "))).real_name, "ADA");
}

// Each case breaks one thing and expects both the line number and the full message, so a change of
// wording in the parser has to be made here too.
TEST(ParseDropFile, BadFilesNameTheLineAndWhatIsWrong) {
  struct Case {
    const char* name;
    std::string file_name;
    std::string content;
    // 0 where the file as a whole is at fault: too few lines or an unknown name.
    int line;
    std::string what;
  };
  const auto door32 = door32_lines();
  const auto door = door_sys_lines();
  // One line short of the 11 that are needed, to test the limit from below; the 20 lines for
  // DOOR.SYS do the same.
  const std::vector<std::string> first_10(door32.begin(), door32.begin() + 10);
  const std::vector<std::string> first_20(door.begin(), door.begin() + 20);
  // Takes the list by value, so a builder's result can be cut in place. resize() would add empty
  // lines if `count` were larger than the sample; each use here is one below what the format
  // needs.
  const auto first = [](std::vector<std::string> lines, std::size_t count) {
    lines.resize(count);
    return joined(lines);
  };
  // Shared by the cases whose name is refused. Their content is good, which shows that the name
  // alone decides.
  const std::string not_a_name =
      "is not a drop file's name (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, CHAIN.TXT, CALLINFO.BBS or SFDOORS.DAT: the "
      "name tells which it is)";
  // "door32.sys/" has nothing after its slash, so its name is empty. "dorinfo10.def" and
  // "dorinfo.def" have 13 and 11 bytes where 12 are needed; "dorinfo-.def" has 12, but its node is
  // neither digit nor letter. Lines that end in CR CR LF keep one CR, which is quoted as \x0D.
  // 2147483648 fits a long long but not an int, so the descriptor's own check reports it;
  // 99999999999999999999 fits neither and fails when it is read. Of 100 x's, 40 are quoted.
  const Case cases[] = {
      {"empty DOOR32.SYS", "door32.sys", "", 0, "has 0 lines, 11 are needed"},
      {"one line", "door32.sys", "2", 0, "has 1 line, 11 are needed"},
      {"10 lines", "door32.sys", joined(first_10), 0, "has 10 lines, 11 are needed"},
      {"10 lines and an end-of-file mark", "door32.sys", joined(first_10) + "\x1a", 0, "has 10 lines, 11 are needed"},
      {"DOOR.SYS of 20 lines", "door.sys", joined(first_20), 0, "has 20 lines, 21 are needed"},
      {"DORINFO1.DEF of 11 lines", "dorinfo1.def", first(dorinfo_lines(), 11), 0, "has 11 lines, 12 are needed"},
      {"CHAIN.TXT of 21 lines", "chain.txt", first(chain_lines(), 21), 0, "has 21 lines, 22 are needed"},
      {"CALLINFO.BBS of 34 lines", "callinfo.bbs", first(callinfo_lines(), 34), 0, "has 34 lines, 35 are needed"},
      {"SFDOORS.DAT of 23 lines", "sfdoors.dat", first(sfdoors_lines(), 23), 0, "has 23 lines, 24 are needed"},
      {"another name", "door32.txt", joined(door32), 0, not_a_name},
      {"only a directory called so", "door32.sys/", joined(door32), 0, not_a_name},
      {"DORINFO with two characters", "dorinfo10.def", joined(dorinfo_lines()), 0, not_a_name},
      {"DORINFO without its node", "dorinfo.def", joined(dorinfo_lines()), 0, not_a_name},
      {"DORINFO with a sign for a node", "dorinfo-.def", joined(dorinfo_lines()), 0, not_a_name},
      {"letters in the descriptor", "door32.sys", joined(with_line(door32, 2, "x7")), 2, "'x7' is not a number"},
      {"digits then letters", "door32.sys", joined(with_line(door32, 2, "7x")), 2, "'7x' is not a number"},
      {"two numbers", "door32.sys", joined(with_line(door32, 2, "7 8")), 2, "'7 8' is not a number"},
      {"a plus sign", "door32.sys", joined(with_line(door32, 2, "+7")), 2, "'+7' is not a number"},
      {"hexadecimal", "door32.sys", joined(with_line(door32, 9, "0x10")), 9, "'0x10' is not a number"},
      {"a number no integer holds", "door32.sys", joined(with_line(door32, 9, "99999999999999999999")), 9,
       "'99999999999999999999' is out of range"},
      {"a node beyond int", "door32.sys", joined(with_line(door32, 11, "4294967296")), 11,
       "'4294967296' is out of range"},
      {"a CR alone stays in the line", "door32.sys", joined(door32, "\r\r\n"), 1, "'2\\x0D' is not a number"},
      {"comm type 3", "door32.sys", joined(with_line(door32, 1, "3")), 1,
       "'3' is not a comm type (0 local, 1 serial, 2 telnet)"},
      {"comm type -1", "door32.sys", joined(with_line(door32, 1, "-1")), 1,
       "'-1' is not a comm type (0 local, 1 serial, 2 telnet)"},
      {"serial on a descriptor beyond int", "door32.sys",
       joined(with_line(with_line(door32, 1, "1"), 2, "2147483648")), 2, "descriptor '2147483648' is out of range"},
      {"negative minutes", "door32.sys", joined(with_line(door32, 9, "-5")), 9, "'-5' is a negative time"},
      {"emulation 5", "door32.sys", joined(with_line(door32, 10, "5")), 10,
       "'5' is not an emulation (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 max graphics)"},
      {"control bytes are quoted escaped", "door32.sys", joined(with_line(door32, 2, "\x1b[2J")), 2,
       "'\\x1B[2J' is not a number"},
      {"a long line is quoted cut short", "door32.sys", joined(with_line(door32, 9, std::string(100, 'x'))), 9,
       "'" + std::string(40, 'x') + "...' is not a number"},
      {"DOOR.SYS, not a port", "door.sys", joined(with_line(door, 1, "LPT1:")), 1,
       "'LPT1:' is not a port (COM0: to COMn:)"},
      {"DOOR.SYS, no port number", "door.sys", joined(with_line(door, 1, "COM:")), 1,
       "'COM:' is not a port (COM0: to COMn:)"},
      {"DOOR.SYS, port then junk", "door.sys", joined(with_line(door, 1, "COM1:x")), 1,
       "'COM1:x' is not a port (COM0: to COMn:)"},
      {"DOOR.SYS, letters for the node", "door.sys", joined(with_line(door, 4, "two")), 4, "'two' is not a number"},
      {"DOOR.SYS, seconds that do not parse", "door.sys", joined(with_line(door, 18, "1h")), 18,
       "'1h' is not a number"},
      {"DOOR.SYS, negative seconds", "door.sys", joined(with_line(door, 18, "-1")), 18, "'-1' is a negative time"},
      {"DOOR.SYS, seconds no integer holds", "door.sys", joined(with_line(door, 18, "99999999999999999999")), 18,
       "'99999999999999999999' is out of range"},
      {"DOOR.SYS, minutes that do not parse", "door.sys", joined(with_line(with_line(door, 18, ""), 19, "sixty")),
       19, "'sixty' is not a number"},
      {"DOOR.SYS, a negative screen length", "door.sys", joined(with_line(door, 21, "-24")), 21,
       "'-24' is not a screen length"},
      {"DOOR.SYS, a screen length that does not parse", "door.sys", joined(with_line(door, 21, "24 rows")), 21,
       "'24 rows' is not a number"},
      {"DORINFO1.DEF, not a port", "dorinfo1.def", joined(with_line(dorinfo_lines(), 4, "modem")), 4,
       "'modem' is not a port (COM0: to COMn:)"},
      {"DORINFO1.DEF, graphics in words", "dorinfo1.def", joined(with_line(dorinfo_lines(), 10, "ANSI")), 10,
       "'ANSI' is not a number"},
      {"DORINFO1.DEF, negative graphics", "dorinfo1.def", joined(with_line(dorinfo_lines(), 10, "-1")), 10,
       "'-1' is not a graphics mode (0 ASCII, 1 ANSI)"},
      {"DORINFO1.DEF, minutes that do not parse", "dorinfo1.def", joined(with_line(dorinfo_lines(), 12, "1:00")), 12,
       "'1:00' is not a number"},
      {"CHAIN.TXT, rows that do not parse", "chain.txt", joined(with_line(chain_lines(), 10, "many")), 10,
       "'many' is not a number"},
      {"CHAIN.TXT, ANSI in words", "chain.txt", joined(with_line(chain_lines(), 14, "yes")), 14,
       "'yes' is not a number"},
      {"CHAIN.TXT, seconds that do not parse", "chain.txt", joined(with_line(chain_lines(), 16, "2520.5")), 16,
       "'2520.5' is not a number"},
      {"CHAIN.TXT, a COM port that does not parse", "chain.txt", joined(with_line(chain_lines(), 22, "COM1")), 22,
       "'COM1' is not a number"},
      {"CALLINFO.BBS, neither COLOR nor MONO", "callinfo.bbs", joined(with_line(callinfo_lines(), 6, "ANSI")), 6,
       "'ANSI' is neither COLOR nor MONO"},
      {"CALLINFO.BBS, neither REMOTE nor LOCAL", "callinfo.bbs", joined(with_line(callinfo_lines(), 28, "modem")),
       28, "'modem' is neither REMOTE nor LOCAL"},
      {"CALLINFO.BBS, a node that does not parse", "callinfo.bbs", joined(with_line(callinfo_lines(), 35, "#3")),
       35, "'#3' is not a number"},
      {"SFDOORS.DAT, neither TRUE nor FALSE", "sfdoors.dat", joined(with_line(sfdoors_lines(), 10, "Y")), 10,
       "'Y' is neither TRUE nor FALSE"},
      {"SFDOORS.DAT, minutes that do not parse", "sfdoors.dat", joined(with_line(sfdoors_lines(), 7, "lots")), 7,
       "'lots' is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Content that parses after all is recorded as a failure by problem_of, and the comparisons
    // below then fail as well.
    const DropFileProblem problem = problem_of(c.file_name, c.content);
    EXPECT_EQ(problem.line, c.line);
    EXPECT_EQ(problem.what, c.what);
  }
}

// Puts each byte value in turn into a line that must be a number and looks at the message it
// causes.
TEST(ParseDropFile, WhatIsWrongHoldsNoControlByte) {
  // Every byte value in the line that fails: the text stays printable.
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    // The byte goes between two digits, where neither trimming nor the removal of a CR at the
    // line's end can take it away.
    std::string line = "1";
    line += static_cast<char>(byte);
    line += '2';
    if (byte == '\n' || byte == ' ' || byte == '\t' || (byte >= '0' && byte <= '9')) continue;
    const DropFileProblem problem = problem_of("door32.sys", joined(with_line(door32_lines(), 9, line)));
    EXPECT_EQ(problem.line, 9);
    for (const char c : problem.what) {
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and
      // count as below 0x20.
      EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << problem.what;
    }
  }
}

TEST(ReadDropFile, ReadsAFileAndTellsWhyOneCannotBeRead) {
  // Has to come first: the relative names used below for writing and reading are meant to lie in
  // this directory.
  platform::testing::ScratchDirectory scratch;
  platform::testing::write_file("door32.sys", joined(door32_lines()));
  platform::testing::write_file("DOOR.SYS", joined(door_sys_lines()));
  std::filesystem::create_directory("big");
  // One byte over the limit. Its 65537 empty lines would be enough for the parser, so the refusal
  // has to come from the size.
  platform::testing::write_file("big/door32.sys", std::string(largest_drop_file + 1, '\n'));
  // Good DOOR32.SYS content under a name that is no kind's: it is read, then refused for its name.
  platform::testing::write_file("door.txt", joined(door32_lines()));
  std::filesystem::create_directory("door32.sys.d");
  // A directory with a drop file's name, to see that a path which exists but cannot be read as a
  // file is reported with its reason.
  std::filesystem::create_directory("door32.sys.d/door32.sys");

  // One good file is given with its directory in front, the next by its bare name.
  const auto door32 = read_drop_file((scratch.path() / "door32.sys").string());
  // ASSERT rather than EXPECT, as std::get on the wrong alternative would throw in the next line.
  ASSERT_TRUE(std::holds_alternative<DoorInfo>(door32));
  EXPECT_EQ(std::get<DoorInfo>(door32).descriptor, 7);
  const auto door = read_drop_file("DOOR.SYS");
  ASSERT_TRUE(std::holds_alternative<DoorInfo>(door));
  EXPECT_EQ(std::get<DoorInfo>(door).kind, DropFileKind::door_sys);

  struct Case {
    std::string path;
    std::string what;
  };
  // The reasons in parentheses are the system's own words for the error. The limit appears as a
  // plain number: 64 * 1024 = 65536.
  const Case cases[] = {
      {"missing/door32.sys", "cannot be read (No such file or directory)"},
      {"Door32.sys.missing", "cannot be read (No such file or directory)"},
      {"door32.sys.d/door32.sys", "cannot be read (Is a directory)"},
      {"big/door32.sys", "is far too large for a drop file (more than 65536 bytes)"},
      {"door.txt",
       "is not a drop file's name (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, CHAIN.TXT, CALLINFO.BBS or SFDOORS.DAT: the "
       "name tells which it is)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto result = read_drop_file(c.path);
    // Stops the test at a file that was accepted by mistake, before the problem is taken out of
    // the result.
    ASSERT_TRUE(std::holds_alternative<DropFileProblem>(result));
    EXPECT_EQ(std::get<DropFileProblem>(result).line, 0);
    EXPECT_EQ(std::get<DropFileProblem>(result).what, c.what);
  }
}

// The sample drop files that are installed: each is read as the door reads
// its kind, for the same caller.
TEST(ReadDropFile, TheSampleDropFilesGiveTheirCaller) {
  const char* source_dir = std::getenv("QEVNET_SOURCE_DIR");
  // Must stop the test when the variable is missing: the pointer is null then, and building a
  // std::string from null is undefined.
  ASSERT_TRUE(source_dir) << "QEVNET_SOURCE_DIR is not set";
  for (const char* name : {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF", "CHAIN.TXT", "CALLINFO.BBS", "SFDOORS.DAT"}) {
    SCOPED_TRACE(name);
    const auto result = read_drop_file(std::string(source_dir) + "/demo/examples/" + name);
    // The text after << is evaluated only when the assertion fails, and then the result does hold
    // a problem, so this std::get does not throw.
    ASSERT_TRUE(std::holds_alternative<DoorInfo>(result)) << std::get<DropFileProblem>(result).what;
    // Refers into `result`, which lives until the end of this round.
    const DoorInfo& info = std::get<DoorInfo>(result);
    EXPECT_EQ(info.real_name, "Ada Lovelace");
    // An hour in each file, whether its format counts seconds or minutes.
    EXPECT_EQ(info.time_left, minutes(60));
    EXPECT_EQ(info.emulation, Emulation::ansi);
    EXPECT_TRUE(info.remote);
    EXPECT_EQ(info.descriptor, -1) << "runs on the terminal it is started on";
  }
}

// Builds problems by hand, so the message is tested apart from the parser.
TEST(ProblemMessage, NamesTheFileAndTheLineInOneSafeLine) {
  struct Case {
    const char* path;
    int line;
    const char* what;
    const char* message;
  };
  const Case cases[] = {
      {"door32.sys", 2, "'x7' is not a number", "qevnet: door32.sys line 2: 'x7' is not a number"},
      {"/bbs/node1/DOOR.SYS", 0, "has 3 lines, 21 are needed",
       "qevnet: /bbs/node1/DOOR.SYS has 3 lines, 21 are needed"},
      {"node\x1b]0;x\a/door32.sys", 0, "cannot be read (No such file or directory)",
       "qevnet: node\\x1B]0;x\\x07/door32.sys cannot be read (No such file or directory)"},
      {"n\xffode/door32.sys", 11, "'x' is not a number",
       "qevnet: n\\xFFode/door32.sys line 11: 'x' is not a number"},
  };
  for (const auto& c : cases) {
    // The expected message serves as the case's name, since the table has no other.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(problem_message(c.path, DropFileProblem{c.line, c.what}), c.message);
  }
}

}  // namespace
}  // namespace qevnet::door
