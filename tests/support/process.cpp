#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace qevnet::tests {
namespace {

// Closes descriptors `first` to `last`, both included.
void close_span(unsigned first, unsigned last, long open_max) {
  if (first > last || ::close_range(first, last, 0) == 0) return;
  for (long fd = first; fd < open_max && fd <= static_cast<long>(last); ++fd) ::close(static_cast<int>(fd));
}

[[noreturn]] void exec_child(const std::vector<char*>& argv, const std::vector<char*>& envp) {
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

}  // namespace

void open_onto(int target_fd, const std::filesystem::path& file, int flags) {
  const char* name = file.empty() ? "/dev/null" : file.c_str();
  const int fd = ::open(name, flags, 0644);
  if (fd < 0) ::_exit(126);
  if (fd != target_fd) {
    ::dup2(fd, target_fd);
    ::close(fd);
  }
}

void close_other_descriptors(int keep, long open_max) {
  if (keep < 3) {
    close_span(3, ~0U, open_max);
    return;
  }
  close_span(3, static_cast<unsigned>(keep) - 1, open_max);
  close_span(static_cast<unsigned>(keep) + 1, ~0U, open_max);
}

int decode_wait_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

CommandResult run_command(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  const auto args = c_strings(argv);
  const auto envp = c_strings(environment);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    open_onto(0, {}, O_RDONLY);
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    exec_child(args, envp);
  }
  ::close(pipe_fds[1]);
  CommandResult result;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = decode_wait_status(status);
  return result;
}

std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  // The name in parentheses may hold spaces and parentheses itself.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

std::optional<char> process_state(pid_t pid) {
  const auto fields = stat_fields(pid);
  if (fields.empty()) return std::nullopt;
  return fields[0][0];
}

bool process_ended(pid_t pid) {
  const auto state = process_state(pid);
  return !state || *state == 'Z';
}

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const auto& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> inherited_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

pid_t spawn_child(const ChildSpec& program) {
  const auto args = c_strings(program.argv);
  const auto envp = c_strings(program.environment);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    if (program.new_session) ::setsid();
    if (!program.working_directory.empty() && ::chdir(program.working_directory.c_str()) != 0) {
      ::_exit(126);
    }
    if (program.stdin_fd >= 0) {
      ::dup2(program.stdin_fd, 0);
    } else {
      open_onto(0, program.stdin_file, O_RDONLY);
    }
    open_onto(1, program.stdout_file, O_WRONLY | O_CREAT | O_TRUNC);
    open_onto(2, program.stderr_file, O_WRONLY | O_CREAT | O_TRUNC);
    exec_child(args, envp);
  }
  return pid;
}

std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return decode_wait_status(status);
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

}  // namespace qevnet::tests
