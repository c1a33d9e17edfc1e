#include "tests/support/socket_service.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace qevnet::tests {
namespace {

// A port that nothing listens on now; the activator binds it at once.
int free_port() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(probe);
    throw std::runtime_error("no free port");
  }
  ::close(probe);
  return ntohs(address.sin_port);
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

}  // namespace

SocketService::SocketService(const std::filesystem::path& working_directory, const std::vector<std::string>& command,
                             const std::vector<std::string>& environment)
    : log_file_(working_directory / "service.log"), port_(free_port()) {
  ChildSpec activator;
  activator.argv = {"/usr/bin/systemd-socket-activate", "--accept", "--inetd",
                    "--listen=127.0.0.1:" + std::to_string(port_)};
  activator.argv.insert(activator.argv.end(), command.begin(), command.end());
  activator.environment = environment;
  activator.working_directory = working_directory;
  activator.stderr_file = log_file_;
  pid_ = spawn_child(activator);
  listening_ = wait_until([&] { return log().find("Listening on") != std::string::npos; });
}

SocketService::~SocketService() {
  if (pid_ < 0) return;
  // The programs it started are in its process group.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string SocketService::log() const { return read_file(log_file_); }

bool SocketService::wait_for_program_end(int count) const {
  return wait_until([&] { return count_of(log(), " died with code ") >= static_cast<std::size_t>(count); });
}

}  // namespace qevnet::tests
