#pragma once
// qevnet as a telnet service with no board in front, started the way a
// systemd socket unit with Accept=yes (or inetd) starts it:
// systemd-socket-activate listens on 127.0.0.1 (a free port), accepts each
// connection and starts the program with the connection as its standard
// input and output (--inetd). The program's standard error, with the
// activator's own lines, goes to a file: the operator's log.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qevnet::tests {

class SocketService {
 public:
  // `command` is the program and its arguments, run in `working_directory`
  // with `environment` (NAME=value) and nothing else.
  SocketService(const std::filesystem::path& working_directory, const std::vector<std::string>& command,
                const std::vector<std::string>& environment);
  ~SocketService();  // ends the activator and every program it started
  SocketService(const SocketService&) = delete;
  SocketService& operator=(const SocketService&) = delete;

  int port() const { return port_; }
  // Whether the activator listens (false: it could not be started).
  bool listening() const { return listening_; }
  std::string log() const;
  // Whether a program it started has ended (the activator says so).
  bool wait_for_program_end(int count = 1) const;

 private:
  std::filesystem::path log_file_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool listening_ = false;
};

}  // namespace qevnet::tests
