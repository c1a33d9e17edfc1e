#pragma once
// The measurements of one program run in a pseudo-terminal or with piped
// input: bytes up to its first wait for a key, bytes per typed key, time
// from exec to that wait, peak memory, and instructions under callgrind.
#include <sched.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/pty_session.h"

namespace qevnet::bench {

inline constexpr int terminal_rows = 25;
inline constexpr int terminal_columns = 80;

struct FirstPaint {
  std::size_t bytes = 0;
  std::chrono::nanoseconds exec_to_wait{};
  // The program's own high-water mark while it waits (VmHWM).
  long peak_resident_kib = 0;
  // wait4's maxrss of the same child, killed at that wait. Started through
  // the spawn probe it starts from the probe's few pages; forked directly it
  // also counts the harness pages the child held until exec, which for a
  // small program is more than the program itself.
  long wait4_max_rss_kib = 0;
  std::string output;  // what it wrote up to that wait
};
// Runs the program until it first waits for a key; nothing when it never does.
// A door on a socket has its size question answered as an 80x25 terminal would.
std::optional<FirstPaint> measure_first_paint(const ChildSpec& program, Link link = Link::pseudo_terminal);

// The middle value (of two, the upper); nothing for no values.
std::optional<double> median_of(std::vector<double> values);

// Medians over `runs` first paints.
struct Startup {
  double exec_to_wait_ms = 0;
  double max_rss_mib = 0;        // VmHWM
  double wait4_max_rss_mib = 0;  // wait4's maxrss
};
std::optional<Startup> measure_startup(const ChildSpec& program, int runs);

// Bytes written in answer to `one_key` sent after the first paint, to it
// sent once more, to `burst` sent in one write, and then to `backspace`.
struct Typing {
  std::size_t first_key = 0;
  std::size_t second_key = 0;
  std::size_t burst = 0;
  std::size_t backspace = 0;
};
std::optional<Typing> measure_typing(const ChildSpec& program, const std::string& one_key,
                                     const std::string& burst, const std::string& backspace);

// What typing costs a program waiting at its first field: `pairs` times a
// character and a Backspace (0x7F), each sent once the echo of the one
// before has come back. Processor time per key, user and system together
// (from /proc/<pid>/task/*/schedstat, in microseconds) and, with `strace`
// given, the system calls per key and the poll-family calls among them,
// counted by strace attached to the program after its first paint.
struct KeyCost {
  double cpu_us_per_key = 0;
  std::optional<double> syscalls_per_key;
  std::optional<double> polls_per_key;
};
std::optional<KeyCost> measure_key_cost(const ChildSpec& program, Link link, int pairs,
                                        const std::string& strace = {});

// The same for two programs at once, typed into by turns a character and a
// Backspace at a time: both are measured under the same conditions down to
// the key. Their processor time per key, in microseconds.
std::optional<std::pair<double, double>> measure_key_costs_by_turns(const ChildSpec& first, const ChildSpec& second,
                                                                    Link link, int pairs);

// While it lives, this process and the programs it starts run on the one
// processor it was on: a typed key's round trip then costs the same for
// every sample, whichever processors the scheduler would have picked and
// however fast an idle one would have woken.
class OnOneProcessor {
 public:
  OnOneProcessor();
  ~OnOneProcessor();
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;

 private:
  cpu_set_t saved_{};
  bool restore_ = false;
};

// Sends each input after the program has settled waiting for a key, then
// waits for its end.
struct Slowness {
  std::chrono::milliseconds quiet;
  std::chrono::milliseconds limit;
};
inline constexpr Slowness native_speed{std::chrono::milliseconds(60), std::chrono::seconds(10)};
inline constexpr Slowness under_valgrind{std::chrono::milliseconds(300), std::chrono::seconds(60)};
std::optional<ChildEnd> drive_to_end(const ChildSpec& program, const std::vector<std::string>& inputs,
                                     Slowness slowness);

// Wraps `program` so that it runs under callgrind, writing its profile to `profile`.
ChildSpec under_callgrind(const std::string& valgrind, const ChildSpec& program, const std::string& profile);
// The total instruction count of a callgrind profile.
std::optional<long long> read_callgrind_total(const std::string& profile);

// The instructions a typed key costs in user space, under callgrind: two
// runs brought to their first field and ended alike, one of them typing
// `pairs` times a character and a Backspace in between; their difference
// per key. `profile` is a scratch file for callgrind's output.
std::optional<double> measure_key_instructions(const std::string& valgrind, const ChildSpec& program, Link link,
                                               int pairs, const std::string& profile);

}  // namespace qevnet::bench
