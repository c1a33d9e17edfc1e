#pragma once
// The drop file that a bulletin board writes for its door: how the caller
// is connected, who the caller is (for the log), the time left, the
// terminal's kind and size, and the node. The kind is told by the file's
// name without regard to letter case. Each kind is read only for the lines
// below; every other line may be blank or hold anything. A line that is
// read but blank takes the default (no time limit, no screen length: the
// terminal is asked, ANSI, node 0, no name); a file shorter than its last
// line read is refused.
//
// DOOR32.SYS (11 lines)         DOOR.SYS (21 lines: the 52- and 31-line forms)
//    1 comm type: 0 local,         1 port, COMn: (0 local, else remote; the
//      1 serial, 2 telnet            colon may be missing)
//    2 descriptor (comm types      4 node
//      1 and 2; a negative one:   10 real name
//      none)                      18 seconds left, if not blank, else
//    6 real name                  19 minutes left
//    7 handle                     20 GR for ANSI, else ASCII
//    9 minutes left               21 screen length (0: unknown)
//   10 emulation: 0 ASCII,
//      1 ANSI, 2 Avatar, 3 RIP,  DORINFOn.DEF (12 lines; n is the node: 1-9,
//      4 max graphics              0 for 10, A-Z for 11-36)
//   11 node                        4 port, COMn as in DOOR.SYS
//                                  7, 8 first and last name
// CHAIN.TXT (22 lines)            10 graphics: 0 ASCII, else ANSI
//    2 handle                     12 minutes left
//    3 real name
//   10 screen rows (0: unknown)  SFDOORS.DAT (24 lines)
//   14 ANSI: 0 no, else yes        2 user name
//   16 seconds left                5 baud rate: 0 local, else remote
//   22 COM port: 0 local           7 minutes left
//                                 10 TRUE for ANSI, FALSE for ASCII
// CALLINFO.BBS (35 lines)         24 node
//    1 user name
//    5 minutes left
//    6 COLOR for ANSI, MONO for ASCII
//   23 lines per page (0: unknown)
//   28 LOCAL or REMOTE
//   35 node
//
// Only DOOR32.SYS can name a descriptor; with every other kind the caller
// is on standard input and output.
//
// Lines end in CR LF or LF; a last line without a line end counts, and a
// lone end-of-file mark (byte 26) after the last line end is no line.
// Numbers are decimal with an optional minus sign; blanks (spaces, tabs)
// around them and around words are allowed, nothing else. Words are
// matched without regard to case. Text fields keep the file's bytes.
//
// The parser does no I/O: whether the descriptor is open, and what it is,
// is for the caller to find out.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qevnet::door {

enum class DropFileKind { door32_sys, door_sys, dorinfo_def, chain_txt, callinfo_bbs, sfdoors_dat };
// DOOR32.SYS line 1; every other kind is local: standard input and output.
enum class CommType { local, serial, telnet };
// DOOR32.SYS line 10: 0..4; the other kinds tell ANSI or ASCII only.
enum class Emulation { ascii, ansi, avatar, rip, max_graphics };

// More time left than this counts as this much: far beyond any session, and
// well inside what the clocks can add.
inline constexpr std::chrono::seconds longest_time_left = std::chrono::hours(24);

struct DoorInfo {
  DropFileKind kind = DropFileKind::door32_sys;
  CommType comm = CommType::local;
  int descriptor = -1;  // DOOR32.SYS line 2 when it holds one; else -1
  bool remote = false;  // the caller is not at the board's own keyboard, as far as the file says
  std::string real_name, handle;  // the file's bytes as they are; empty when not given
  int node = 0;                   // 0: not given
  std::optional<std::chrono::seconds> time_left;  // never negative, at most longest_time_left
  Emulation emulation = Emulation::ansi;
  std::optional<int> screen_rows;  // when the file gives one
};

// What is wrong with a drop file. `what` is safe to print as it is: text
// quoted from the file has its control bytes and non-UTF-8 bytes written
// as \xHH.
struct DropFileProblem {
  int line = 0;  // counted from 1; 0: the file as a whole
  std::string what;
};

// The most a drop file may hold: far more than any board writes.
inline constexpr std::size_t largest_drop_file = 64 * 1024;

// Recognises the kind by the file name's last component without regard to
// letter case, then parses `content`.
std::variant<DoorInfo, DropFileProblem> parse_drop_file(std::string_view file_name,
                                                        std::string_view content);

// Reads and parses; a missing or unreadable file, or one larger than
// largest_drop_file, is a problem of line 0.
std::variant<DoorInfo, DropFileProblem> read_drop_file(const std::string& path);

// The one-line message for standard error, e.g.
// "qevnet: door32.sys line 2: 'x7' is not a number", with the path shown
// safely (control bytes and non-UTF-8 bytes as \xHH).
std::string problem_message(std::string_view path, const DropFileProblem& problem);

}  // namespace qevnet::door
