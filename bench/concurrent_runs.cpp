#include "bench/concurrent_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/support/process.h"

namespace qevnet::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto run_limit = std::chrono::seconds(60);
constexpr int field_count = 9;

// What `run` answers at `field`: whose it is, then printable ASCII to a
// length of 100-255 bytes that varies by run and field.
std::string answer_of(int run, int field) {
  const std::size_t length = 100 + static_cast<std::size_t>(run * 53 + field * 29) % 156;
  std::string text = "run " + std::to_string(run) + " field " + std::to_string(field) + " \"";
  for (std::size_t i = 0; text.size() + 1 < length; ++i) {
    text += static_cast<char>(' ' + (static_cast<std::size_t>(run * 7 + field * 13) + i * 31) % 95);
  }
  return text + '"';
}

// The record an answer becomes in the application file.
std::string record_of(const std::string& answer) {
  std::string record;
  record.reserve(answer.size() + 4);
  record += '"';
  record += answer;
  record += "\"\r\n";
  return record;
}

std::string records_of(int run) {
  std::string records;
  for (int field = 1; field <= field_count; ++field) records += record_of(answer_of(run, field));
  return records;
}

std::string whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The form as QEVNET.DAT and an empty QEVNET.APP, for the prober to open.
bool prepare_directory(const std::string& directory, const Cells& form) {
  std::error_code error;
  fs::remove_all(directory, error);
  if (!fs::create_directories(directory, error)) return false;
  if (!write_form_image(directory + "/QEVNET.DAT", form)) return false;
  return static_cast<bool>(std::ofstream(directory + "/QEVNET.APP", std::ios::binary));
}

// Whether the file is every run's nine records, each run's together and once.
bool holds_every_run(const std::string& file, int count) {
  std::map<std::string, int> run_of_first_record;
  for (int run = 0; run < count; ++run) {
    run_of_first_record[record_of(answer_of(run, 1))] = run;
  }
  std::vector<int> seen(static_cast<std::size_t>(count), 0);
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t line_end = file.find("\r\n", at);
    if (line_end == std::string::npos) return false;
    const auto found = run_of_first_record.find(file.substr(at, line_end + 2 - at));
    if (found == run_of_first_record.end()) return false;
    const std::string records = records_of(found->second);
    if (file.compare(at, records.size(), records) != 0) return false;
    ++seen[static_cast<std::size_t>(found->second)];
    at += records.size();
  }
  for (const int times : seen) {
    if (times != 1) return false;
  }
  return true;
}

// A program ready to fork: everything it needs built before the fork.
struct Launch {
  std::vector<std::string> argv, environment;
  std::string directory;
  std::string input;  // standard input; output and errors go to /dev/null
};

// Forks a child that waits until the gate's write end is closed, then
// execs; -1 when fork fails. No controlling terminal (setsid).
pid_t fork_at_gate(const Launch& launch, int gate_read, int gate_write) {
  auto argv = tests::c_strings(launch.argv);
  auto envp = tests::c_strings(launch.environment);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(gate_write);
  ::setsid();
  const int input = ::open(launch.input.c_str(), O_RDONLY);
  const int null = ::open("/dev/null", O_WRONLY);
  if (input < 0 || null < 0 || ::chdir(launch.directory.c_str()) != 0) ::_exit(126);
  ::dup2(input, 0), ::dup2(null, 1), ::dup2(null, 2);
  char ignored;
  while (::read(gate_read, &ignored, 1) < 0 && errno == EINTR) {
  }
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

void wake_up(int) {}

// Interrupts a blocking wait once the limit has passed (SIGALRM, no restart).
class WaitLimit {
 public:
  explicit WaitLimit(std::chrono::seconds limit) {
    struct sigaction action {};
    action.sa_handler = wake_up;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &previous_);
    ::alarm(static_cast<unsigned>(limit.count()));
  }
  ~WaitLimit() {
    ::alarm(0);
    ::sigaction(SIGALRM, &previous_, nullptr);
  }
  WaitLimit(const WaitLimit&) = delete;
  WaitLimit& operator=(const WaitLimit&) = delete;

 private:
  struct sigaction previous_ {};
};

// Each child's status as waitpid gives it, in order; a child still there
// when the limit passes is killed, and then every status counts as failed.
std::optional<std::vector<int>> wait_all(const std::vector<pid_t>& pids) {
  WaitLimit limit(run_limit);
  std::vector<int> statuses;
  bool killed = false;
  for (std::size_t k = 0; k < pids.size(); ++k) {
    int status = 0;
    while (::waitpid(pids[k], &status, 0) < 0) {
      if (errno != EINTR) break;
      for (std::size_t later = k; later < pids.size(); ++later) ::kill(pids[later], SIGKILL);
      killed = true;
    }
    statuses.push_back(status);
  }
  if (killed) return std::nullopt;
  return statuses;
}

bool all_exited_zero(const std::vector<int>& statuses) {
  for (const int status : statuses) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  }
  return true;
}

struct GateRun {
  double wall_ms = 0;
  bool ok = false;  // every child forked, and every one ended with status 0
};

// Forks every launch at one gate, opens it, and waits for all of them.
GateRun run_at_gate(const std::vector<Launch>& launches) {
  GateRun result;
  int gate[2];
  if (::pipe2(gate, O_CLOEXEC) != 0) return result;
  std::vector<pid_t> pids;
  for (const auto& launch : launches) {
    const pid_t pid = fork_at_gate(launch, gate[0], gate[1]);
    if (pid < 0) break;
    pids.push_back(pid);
  }
  ::close(gate[0]);
  const auto start = Clock::now();
  ::close(gate[1]);
  const auto statuses = wait_all(pids);
  result.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  result.ok = statuses && pids.size() == launches.size() && all_exited_zero(*statuses);
  return result;
}

}  // namespace

std::vector<std::string> write_concurrent_inputs(const std::string& directory, int count) {
  fs::create_directories(directory);
  std::vector<std::string> paths;
  for (int run = 0; run < count; ++run) {
    const std::string path = directory + "/answers" + std::to_string(run) + ".txt";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int field = 1; field <= field_count; ++field) out << answer_of(run, field) << '\r';
    paths.push_back(path);
  }
  return paths;
}

std::optional<ConcurrentRuns> measure_concurrent_runs(const ChildSpec& qevnet, const std::string& directory,
                                                      const Cells& form, const std::vector<std::string>& inputs,
                                                      bool probe_lock) {
  if (!prepare_directory(directory, form)) return std::nullopt;
  std::vector<Launch> launches;
  for (const auto& input : inputs) launches.push_back({qevnet.argv, qevnet.environment, directory, input});
  std::optional<LockProber> prober;
  if (probe_lock) prober.emplace(directory + "/QEVNET.APP");
  const GateRun run = run_at_gate(launches);
  ConcurrentRuns result;
  if (prober) result.holds = prober->stop();
  if (!run.ok || !holds_every_run(whole_file(directory + "/QEVNET.APP"), static_cast<int>(inputs.size()))) {
    return std::nullopt;
  }
  result.wall_ms = run.wall_ms;
  return result;
}

std::optional<double> measure_fsync_append_rate(const std::string& directory, const Cells& form,
                                                const std::vector<std::string>& inputs) {
  if (!prepare_directory(directory, form)) return std::nullopt;
  std::vector<std::string> records;
  for (std::size_t run = 0; run < inputs.size(); ++run) records.push_back(records_of(static_cast<int>(run)));
  const std::string path = directory + "/QEVNET.APP";
  const auto start = Clock::now();
  for (const auto& run_records : records) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    const bool written = ::write(fd, run_records.data(), run_records.size()) ==
                         static_cast<ssize_t>(run_records.size());
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || !synced) return std::nullopt;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(records.size()) / seconds;
}

std::optional<double> measure_append_loop(const std::string& directory, const Cells& form,
                                          const std::vector<std::string>& inputs) {
  if (!prepare_directory(directory, form)) return std::nullopt;
  Launch loop{{"/bin/sh", "-c", "for f do cat \"$f\" >> QEVNET.APP; done", "sh"},
              {"PATH=/usr/bin:/bin"},
              directory,
              "/dev/null"};
  loop.argv.insert(loop.argv.end(), inputs.begin(), inputs.end());
  const GateRun run = run_at_gate({loop});
  std::string expected;
  for (const auto& input : inputs) expected += whole_file(input);
  if (!run.ok || whole_file(directory + "/QEVNET.APP") != expected) return std::nullopt;
  return run.wall_ms;
}

}  // namespace qevnet::bench
