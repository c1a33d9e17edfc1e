#pragma once
// A small test board: it listens on 127.0.0.1 (a free port), accepts a
// connection, writes door32.sys with the accepted socket's descriptor and
// starts the door program with it inherited, as boards do. It can write the
// other drop files instead (which name no socket: their doors take the
// caller on standard input and output, DoorStreams::socket).
//
// Before the door starts, the board asks the caller for server echo and
// character mode (IAC WILL ECHO, IAC WILL SGA, IAC DO SGA) and reads
// nothing: the caller's answers reach the door. Each caller gets the next
// node number and a node directory of its own (nodes/node<N>) for its
// door32.sys; every door runs in the one working directory the test gives,
// so that many callers append to the same files. A door inherits its own
// caller's socket and nothing else of the board's; the board closes its
// copy once the door runs, so the caller sees the connection close when the
// door ends.
//
// The board records each door's pid, exit status and how long it ran (a
// thread per door waits for it, so the end is taken when it happens). Its
// destructor kills every door still running, with anything the door started
// in its session, and waits for them.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/wait.h"

namespace qevnet::tests {

// Stands for the drop file's path in DoorProgram::arguments.
inline constexpr std::string_view drop_file_placeholder = "{drop_file}";

struct DoorProgram {
  std::filesystem::path binary;
  // qevnet is started as {"--door", "{drop_file}"}.
  std::vector<std::string> arguments = {"--door", std::string(drop_file_placeholder)};
  std::vector<std::string> environment;  // NAME=value; nothing else is passed
};

// The drop files a board may write, each under its usual name (DORINFOn.DEF
// for node n).
enum class DropFileKind { door32_sys, door_sys, dorinfo_def, chain_txt, callinfo_bbs, sfdoors_dat };

// What each caller's drop file says besides the socket and the node.
struct DropFileSettings {
  DropFileKind kind = DropFileKind::door32_sys;
  int comm_type = 2;  // 0 local, 1 serial, 2 telnet
  int minutes_left = 60;
  int emulation = 1;  // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 max graphics (the others: 0 or ANSI)
  std::string real_name = "Ada Lovelace";
  std::string handle = "countess";
  // Changes the lines (without line ends) before they are written, for
  // drop files that are wrong on purpose.
  std::function<void(std::vector<std::string>& lines)> adjust;
};

// Where the door's standard streams go.
enum class DoorStreams {
  files,   // standard input /dev/null, output and error to the node directory
  socket,  // standard input and output the caller's socket, error to the node directory
};

struct BoardOptions {
  DoorProgram door;
  // Every door runs here: a TempDir's, so that whatever outlives a killed
  // test is ended with the directory.
  std::filesystem::path working_directory;
  std::filesystem::path nodes_directory;    // empty: working_directory / "nodes"
  DropFileSettings drop_file;
  DoorStreams streams = DoorStreams::files;
  bool negotiate = true;  // ask for echo and character mode before the door starts
};

struct DoorRun {
  int node = 0;
  pid_t pid = -1;
  std::filesystem::path node_directory;
  std::filesystem::path drop_file;
  std::filesystem::path stdout_file;  // in the node directory (DoorStreams::files)
  std::filesystem::path stderr_file;
  int socket_descriptor = -1;  // the number the drop file names
  std::optional<int> exit_status;  // once it ended: the status, or 128 + signal
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point ended;  // once it ended

  bool running() const { return !exit_status.has_value(); }
  std::chrono::milliseconds ran_for() const;  // so far, while it runs
};

class TestBoard {
 public:
  explicit TestBoard(BoardOptions options);
  ~TestBoard();
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;

  int port() const { return port_; }

  // Waits for the next caller, then negotiates, writes its drop file and
  // starts its door. The caller's node, or nothing when none came in time.
  std::optional<int> accept_caller(std::chrono::milliseconds timeout = default_timeout);

  // The door of `node` as it stands now.
  DoorRun run(int node) const;
  std::vector<DoorRun> runs() const;
  // The door's exit status once it has ended within `timeout`.
  std::optional<int> wait_for_exit(int node, std::chrono::milliseconds timeout = default_timeout);
  bool all_ended() const;

  // Kills every door still running (SIGKILL to its session) and waits.
  void stop_doors();

 private:
  void start_door(int socket, int node);
  void watch(std::size_t index);
  std::vector<std::string> drop_file_lines(int socket, int node) const;

  BoardOptions options_;
  int listener_ = -1;
  int port_ = 0;
  long open_max_ = 1024;  // for closing the board's descriptors in a door
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<DoorRun> runs_;        // guarded by mutex_
  std::vector<std::thread> watchers_;
};

}  // namespace qevnet::tests
