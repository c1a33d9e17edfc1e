#include "tests/support/test_board.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "tests/support/drop_file_text.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qevnet::tests {
namespace {

// IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD, IAC DO SUPPRESS-GO-AHEAD.
constexpr char board_negotiation[] = {'\xff', '\xfb', '\x01', '\xff', '\xfb',
                                      '\x03', '\xff', '\xfd', '\x03'};

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), "test board: " + what);
}

}  // namespace

std::chrono::milliseconds DoorRun::ran_for() const {
  const auto end = exit_status ? ended : std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - started);
}

TestBoard::TestBoard(BoardOptions options) : options_(std::move(options)) {
  if (options_.working_directory.empty()) throw std::invalid_argument("test board: no working directory");
  if (options_.nodes_directory.empty()) options_.nodes_directory = options_.working_directory / "nodes";
  if (::access(options_.door.binary.c_str(), X_OK) != 0) fail("cannot run " + options_.door.binary.string());
  open_max_ = ::sysconf(_SC_OPEN_MAX);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // the kernel picks a free port
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(listener_);
    errno = error;
    fail("listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
}

TestBoard::~TestBoard() {
  stop_doors();
  for (auto& watcher : watchers_) {
    if (watcher.joinable()) watcher.join();
  }
  ::close(listener_);
}

std::optional<int> TestBoard::accept_caller(std::chrono::milliseconds timeout) {
  pollfd listening{listener_, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return std::nullopt;
    const int ready = ::poll(&listening, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) fail("poll");
    if (ready == 0) return std::nullopt;
    // Close-on-exec, so that no other caller's door inherits this socket.
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0 && (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)) continue;
    if (socket < 0) fail("accept");
    int node = 0;
    {
      const std::lock_guard lock(mutex_);
      node = static_cast<int>(runs_.size()) + 1;
    }
    try {
      start_door(socket, node);
    } catch (...) {
      ::close(socket);
      throw;
    }
    return node;
  }
}

namespace {

std::string drop_file_name(DropFileKind kind, int node) {
  switch (kind) {
    case DropFileKind::door32_sys: return "door32.sys";
    case DropFileKind::door_sys: return "DOOR.SYS";
    case DropFileKind::dorinfo_def: return "DORINFO" + std::to_string(node % 10) + ".DEF";
    case DropFileKind::chain_txt: return "CHAIN.TXT";
    case DropFileKind::callinfo_bbs: return "CALLINFO.BBS";
    case DropFileKind::sfdoors_dat: return "SFDOORS.DAT";
  }
  return "door32.sys";
}

// Each kind's lines as boards write them for a remote caller; what the
// door does not read is filled in as a board would.
std::vector<std::string> kind_lines(const DropFileSettings& settings, int socket, int node) {
  const std::string minutes = std::to_string(settings.minutes_left);
  const std::string seconds = std::to_string(settings.minutes_left * 60);
  const bool ansi = settings.emulation != 0;
  const std::string first_name = settings.real_name.substr(0, settings.real_name.find(' '));
  const std::string last_name =
      settings.real_name.find(' ') == std::string::npos ? "" : settings.real_name.substr(settings.real_name.find(' ') + 1);
  std::vector<std::string> lines;
  switch (settings.kind) {
    case DropFileKind::door32_sys:
      return {std::to_string(settings.comm_type), std::to_string(socket), "115200", "qevnet test board",
              std::to_string(node), settings.real_name, settings.handle, "100", minutes,
              std::to_string(settings.emulation), std::to_string(node)};
    case DropFileKind::door_sys:
      return door_sys_lines({{1, "COM1:"}, {2, "115200"}, {4, std::to_string(node)}, {10, settings.real_name},
                             {18, seconds}, {19, minutes}, {20, ansi ? "GR" : "NG"}, {21, "25"}, {36, settings.handle}});
    case DropFileKind::dorinfo_def:
      return {"qevnet test board", "Sys", "Op", "COM1", "115200 BAUD,N,8,1", "0", first_name, last_name, "Nowhere",
              ansi ? "1" : "0", "100", minutes, "-1"};
    case DropFileKind::chain_txt:
      lines.assign(31, "0");
      lines[1] = settings.handle;
      lines[2] = settings.real_name;
      lines[8] = "80";
      lines[9] = "25";
      lines[13] = ansi ? "1" : "0";
      lines[15] = seconds;
      lines[20] = "115200";
      lines[21] = "1";
      lines[22] = "qevnet test board";
      return lines;
    case DropFileKind::callinfo_bbs:
      lines.assign(36, "");
      lines[0] = settings.real_name;
      lines[4] = minutes;
      lines[5] = ansi ? "COLOR" : "MONO";
      lines[22] = "25";
      lines[27] = "REMOTE";
      lines[28] = "COM1";
      lines[34] = std::to_string(node);
      return lines;
    case DropFileKind::sfdoors_dat:
      lines.assign(32, "FALSE");
      lines[0] = std::to_string(node);
      lines[1] = settings.real_name;
      lines[3] = first_name;
      lines[4] = "115200";
      lines[5] = "1";
      lines[6] = minutes;
      lines[9] = ansi ? "TRUE" : "FALSE";
      lines[23] = std::to_string(node);
      return lines;
  }
  return lines;
}

}  // namespace

std::vector<std::string> TestBoard::drop_file_lines(int socket, int node) const {
  std::vector<std::string> lines = kind_lines(options_.drop_file, socket, node);
  if (options_.drop_file.adjust) options_.drop_file.adjust(lines);
  return lines;
}

void TestBoard::start_door(int socket, int node) {
  DoorRun run;
  run.node = node;
  run.node_directory = options_.nodes_directory / ("node" + std::to_string(node));
  run.drop_file = run.node_directory / drop_file_name(options_.drop_file.kind, node);
  run.stdout_file = run.node_directory / "stdout.txt";
  run.stderr_file = run.node_directory / "stderr.txt";
  run.socket_descriptor = socket;
  std::filesystem::create_directories(run.node_directory);
  write_file(run.drop_file, drop_file_text(drop_file_lines(socket, node)));

  if (options_.negotiate &&
      ::send(socket, board_negotiation, sizeof board_negotiation, MSG_NOSIGNAL) !=
          static_cast<ssize_t>(sizeof board_negotiation)) {
    fail("negotiate with the caller");
  }

  std::vector<std::string> argv = {options_.door.binary.string()};
  for (const auto& argument : options_.door.arguments) {
    argv.push_back(argument == drop_file_placeholder ? run.drop_file.string() : argument);
  }
  const auto args = c_strings(argv);
  const auto envp = c_strings(options_.door.environment);
  const std::string directory = options_.working_directory.string();
  const bool socket_streams = options_.streams == DoorStreams::socket;
  const long open_max = open_max_;

  const std::lock_guard lock(mutex_);
  run.started = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    ::setsid();
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (socket_streams) {
      ::dup2(socket, 0);
      ::dup2(socket, 1);
    } else {
      open_onto(0, {}, O_RDONLY);
      open_onto(1, run.stdout_file, O_WRONLY | O_CREAT | O_TRUNC);
    }
    open_onto(2, run.stderr_file, O_WRONLY | O_CREAT | O_TRUNC);
    // The door gets its caller's socket and its three streams, nothing else.
    if (socket_streams) {
      close_other_descriptors(-1, open_max);
    } else {
      ::fcntl(socket, F_SETFD, 0);
      close_other_descriptors(socket, open_max);
    }
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(socket);  // the door has it: the caller sees the end when the door ends
  run.pid = pid;
  runs_.push_back(run);
  watchers_.emplace_back([this, index = runs_.size() - 1] { watch(index); });
}

void TestBoard::watch(std::size_t index) {
  pid_t pid;
  {
    const std::lock_guard lock(mutex_);
    pid = runs_[index].pid;
  }
  // Seen without reaping first: while the end is not recorded, the pid is
  // still the door's and stop_doors may signal it.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  const auto ended = std::chrono::steady_clock::now();
  const std::lock_guard lock(mutex_);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  runs_[index].ended = ended;
  runs_[index].exit_status = decode_wait_status(status);
  ended_.notify_all();
}

DoorRun TestBoard::run(int node) const {
  const std::lock_guard lock(mutex_);
  if (node < 1 || node > static_cast<int>(runs_.size())) throw std::out_of_range("no such node");
  return runs_[static_cast<std::size_t>(node - 1)];
}

std::vector<DoorRun> TestBoard::runs() const {
  const std::lock_guard lock(mutex_);
  return runs_;
}

std::optional<int> TestBoard::wait_for_exit(int node, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (node < 1 || node > static_cast<int>(runs_.size())) throw std::out_of_range("no such node");
  const auto index = static_cast<std::size_t>(node - 1);
  ended_.wait_for(lock, timeout, [&] { return runs_[index].exit_status.has_value(); });
  return runs_[index].exit_status;
}

bool TestBoard::all_ended() const {
  const std::lock_guard lock(mutex_);
  for (const auto& run : runs_) {
    if (run.running()) return false;
  }
  return true;
}

void TestBoard::stop_doors() {
  std::unique_lock lock(mutex_);
  for (const auto& run : runs_) {
    if (!run.running()) continue;
    ::kill(-run.pid, SIGKILL);  // its session's group: whatever it started too
    ::kill(run.pid, SIGKILL);
  }
  ended_.wait_for(lock, std::chrono::seconds(10), [&] {
    for (const auto& run : runs_) {
      if (run.running()) return false;
    }
    return true;
  });
}

}  // namespace qevnet::tests
