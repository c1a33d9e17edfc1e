#include "bench/measurements.h"

#include <sys/wait.h>

#include <dirent.h>
#include <sched.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "bench/child_probe.h"
#include "tests/support/process.h"

namespace qevnet::bench {

std::optional<double> median_of(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::optional<FirstPaint> measure_first_paint(const ChildSpec& program, Link link) {
  PtySession session(program, terminal_rows, terminal_columns, link);
  const Settled settled = session.read_until_waiting(native_speed.quiet, native_speed.limit);
  if (!settled.waiting) return std::nullopt;
  const long peak = peak_resident_kib(session.pid());
  const ChildEnd end = session.kill();
  if (peak <= 0) return std::nullopt;
  return FirstPaint{settled.output.size(), settled.since_exec, peak, end.max_rss_kib, settled.output};
}

std::optional<Startup> measure_startup(const ChildSpec& program, int runs) {
  std::vector<double> times, memory, wait4_memory;
  for (int i = 0; i < runs; ++i) {
    const auto paint = measure_first_paint(program);
    if (!paint) return std::nullopt;
    times.push_back(std::chrono::duration<double, std::milli>(paint->exec_to_wait).count());
    memory.push_back(static_cast<double>(paint->peak_resident_kib) / 1024.0);
    wait4_memory.push_back(static_cast<double>(paint->wait4_max_rss_kib) / 1024.0);
  }
  const auto time = median_of(times);
  const auto peak = median_of(memory);
  const auto wait4_peak = median_of(wait4_memory);
  if (!time || !peak || !wait4_peak) return std::nullopt;
  return Startup{*time, *peak, *wait4_peak};
}

std::optional<Typing> measure_typing(const ChildSpec& program, const std::string& one_key,
                                     const std::string& burst, const std::string& backspace) {
  PtySession session(program, terminal_rows, terminal_columns);
  const auto [quiet, limit] = native_speed;
  if (!session.read_until_waiting(quiet, limit).waiting) return std::nullopt;
  Typing typing;
  std::size_t* counts[] = {&typing.first_key, &typing.second_key, &typing.burst, &typing.backspace};
  const std::string* inputs[] = {&one_key, &one_key, &burst, &backspace};
  for (int i = 0; i < 4; ++i) {
    session.send(*inputs[i]);
    const Settled after = session.read_until_waiting(quiet, limit);
    if (!after.waiting) return std::nullopt;
    *counts[i] = after.output.size();
  }
  return typing;
}

std::optional<ChildEnd> drive_to_end(const ChildSpec& program, const std::vector<std::string>& inputs,
                                     Slowness slowness) {
  PtySession session(program, terminal_rows, terminal_columns);
  for (const auto& input : inputs) {
    if (!session.read_until_waiting(slowness.quiet, slowness.limit).waiting) return std::nullopt;
    session.send(input);
  }
  const ChildEnd end = session.finish(slowness.limit);
  if (!WIFEXITED(end.status)) return std::nullopt;
  return end;
}

namespace {

// The processor time, user and system together, that the process's
// threads have used: the scheduler's count, in nanoseconds, which can be
// read while the program runs (wait4's only once it has ended).
std::optional<long long> cpu_ns(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* directory = ::opendir(tasks.c_str());
  if (!directory) return std::nullopt;
  long long total = 0;
  bool any = false;
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream file(tasks + "/" + entry->d_name + "/schedstat");
    long long ns = -1;
    if (file >> ns && ns >= 0) total += ns, any = true;
  }
  ::closedir(directory);
  if (!any) return std::nullopt;
  return total;
}

// Reads until `count` more bytes have come, for up to a second.
bool read_echo(PtySession& session, std::size_t count) {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (got.size() < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    if (!session.read_some(got)) return false;
  }
  return true;
}

std::size_t lines_in(const std::string& path) {
  std::ifstream file(path);
  std::size_t lines = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.find("resumed>") == std::string::npos && line.find("+++") == std::string::npos &&
        line.find("---") == std::string::npos) {
      ++lines;
    }
  }
  return lines;
}

std::size_t poll_lines_in(const std::string& path) {
  std::ifstream file(path);
  std::size_t lines = 0;
  for (std::string line; std::getline(file, line);) {
    for (const char* name : {"poll(", "ppoll(", "select(", "pselect6(", "epoll_wait(", "epoll_pwait("}) {
      if (line.find(name) != std::string::npos && line.find("resumed>") == std::string::npos) {
        ++lines;
        break;
      }
    }
  }
  return lines;
}

}  // namespace

namespace {

// Brings a program to its first field with the field's colour set: the
// first key also sets the text's colour, so it and its Backspace are typed
// before anything is counted.
bool ready_to_type(PtySession& session, Slowness slowness) {
  if (!session.read_until_waiting(slowness.quiet, slowness.limit).waiting) return false;
  for (const char* key : {"a", "\x7f"}) {
    session.send(key);
    if (!session.read_until_waiting(slowness.quiet, slowness.limit).waiting) return false;
  }
  return true;
}

// A character and a Backspace, `pairs` times, each sent once the echo of
// the one before has come back; false when an echo did not come.
bool type_pairs(PtySession& session, int pairs) {
  bool echoed = true;
  for (int i = 0; i < pairs && echoed; ++i) {
    session.send("a");
    echoed = read_echo(session, 1);
    session.send("\x7f");
    echoed = echoed && read_echo(session, 3);
  }
  return echoed;
}

}  // namespace

std::optional<KeyCost> measure_key_cost(const ChildSpec& program, Link link, int pairs, const std::string& strace) {
  PtySession session(program, terminal_rows, terminal_columns, link);
  if (!ready_to_type(session, native_speed)) return std::nullopt;
  pid_t tracer = -1;
  std::string trace_file;
  if (!strace.empty()) {
    char name[] = "/tmp/qevnet-bench-strace-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    trace_file = name;
    const std::vector<std::string> argv = {strace, "-qq", "-p", std::to_string(session.pid()), "-o", trace_file};
    auto c_argv = tests::c_strings(argv);
    tracer = ::fork();
    if (tracer == 0) {
      ::execv(c_argv[0], c_argv.data());
      ::_exit(127);
    }
    // Time to attach; the program sits in its wait meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const std::size_t lines_before = trace_file.empty() ? 0 : lines_in(trace_file);
  const std::size_t polls_before = trace_file.empty() ? 0 : poll_lines_in(trace_file);
  const auto before = cpu_ns(session.pid());
  const bool echoed = type_pairs(session, pairs);
  const auto after = cpu_ns(session.pid());
  std::optional<KeyCost> cost;
  if (echoed && before && after) {
    cost = KeyCost{static_cast<double>(*after - *before) / 1000.0 / (2.0 * pairs), {}, {}};
  }
  if (tracer > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last calls written
    ::kill(tracer, SIGINT);
    int status = 0;
    ::waitpid(tracer, &status, 0);
    if (cost) {
      // The wait the program is in when the trace stops is not finished.
      cost->syscalls_per_key = static_cast<double>(lines_in(trace_file) - lines_before) / (2.0 * pairs);
      cost->polls_per_key = static_cast<double>(poll_lines_in(trace_file) - polls_before) / (2.0 * pairs);
    }
    ::unlink(trace_file.c_str());
  }
  return cost;
}

std::optional<std::pair<double, double>> measure_key_costs_by_turns(const ChildSpec& first, const ChildSpec& second,
                                                                    Link link, int pairs) {
  PtySession one(first, terminal_rows, terminal_columns, link);
  PtySession other(second, terminal_rows, terminal_columns, link);
  if (!ready_to_type(one, native_speed) || !ready_to_type(other, native_speed)) return std::nullopt;
  const auto one_before = cpu_ns(one.pid());
  const auto other_before = cpu_ns(other.pid());
  for (int i = 0; i < pairs; ++i) {
    if (!type_pairs(one, 1) || !type_pairs(other, 1)) return std::nullopt;
  }
  const auto one_after = cpu_ns(one.pid());
  const auto other_after = cpu_ns(other.pid());
  if (!one_before || !other_before || !one_after || !other_after) return std::nullopt;
  const double keys = 2.0 * pairs;
  return std::pair{static_cast<double>(*one_after - *one_before) / 1000.0 / keys,
                   static_cast<double>(*other_after - *other_before) / 1000.0 / keys};
}

OnOneProcessor::OnOneProcessor() {
  if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
  const int processor = ::sched_getcpu();
  if (processor < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  restore_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
}

OnOneProcessor::~OnOneProcessor() {
  if (restore_) ::sched_setaffinity(0, sizeof saved_, &saved_);
}

std::optional<double> measure_key_instructions(const std::string& valgrind, const ChildSpec& program, Link link,
                                               int pairs, const std::string& profile) {
  std::optional<long long> totals[2];
  for (int run = 0; run < 2; ++run) {
    {
      PtySession session(under_callgrind(valgrind, program, profile), terminal_rows, terminal_columns, link);
      if (!ready_to_type(session, under_valgrind)) return std::nullopt;
      if (run == 1 && !type_pairs(session, pairs)) return std::nullopt;
      // Ended the same way in both runs, so that only the keys differ.
      ::kill(session.pid(), SIGTERM);
      session.finish(under_valgrind.limit);
    }
    totals[run] = read_callgrind_total(profile);
    ::unlink(profile.c_str());
    ::unlink((profile + ".log").c_str());
    if (!totals[run]) return std::nullopt;
  }
  return static_cast<double>(*totals[1] - *totals[0]) / (2.0 * pairs);
}

ChildSpec under_callgrind(const std::string& valgrind, const ChildSpec& program, const std::string& profile) {
  ChildSpec wrapped = program;
  wrapped.argv = {valgrind, "--tool=callgrind", "--callgrind-out-file=" + profile,
                  "--log-file=" + profile + ".log"};
  wrapped.argv.insert(wrapped.argv.end(), program.argv.begin(), program.argv.end());
  return wrapped;
}

std::optional<long long> read_callgrind_total(const std::string& profile) {
  std::ifstream file(profile);
  std::string line;
  while (std::getline(file, line)) {
    for (const char* key : {"summary: ", "totals: "}) {
      if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size()));
    }
  }
  return std::nullopt;
}

}  // namespace qevnet::bench
