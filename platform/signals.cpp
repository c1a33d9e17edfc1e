#include "platform/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace qevnet::platform {
namespace {

SignalFlags flags;

// Read by the crash handler. `armed` is cleared while the rest is changed.
struct EmergencyRestore {
  std::atomic<bool> armed{false};
  int settings_fd = -1;
  termios settings{};
  int display_fd = -1;
  std::array<char, 128> leave{};
  std::size_t leave_size = 0;
};
EmergencyRestore emergency;

// The self-pipe: handlers write a byte, waits poll the read end.
std::array<int, 2> wakeup{-1, -1};
// Whether a byte may be in the pipe: set by handlers, cleared by a drain.
std::atomic<bool> woken{false};
// Counted by handlers, for a wait that lets something else wait first.
std::atomic<unsigned> signals_come{0};
// The entry of the wait in progress that a handler fills in, if any.
std::atomic<pollfd*> watched_entry{nullptr};

constexpr std::array request_signals{SIGINT, SIGHUP, SIGTERM, SIGTSTP, SIGCONT, SIGWINCH};
// The other signals whose default action ends the process: each ends the
// run in order, as SIGTERM does, so that no answer is lost and the
// terminal is given back. The real-time signals join them at run time.
// SIGALRM among them only when someone sends it: the program's own timer
// (wake_me_at) only cuts a blocking call short.
constexpr std::array ending_signals{SIGQUIT, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                                    SIGXCPU, SIGPWR, SIGSTKFLT, SIGIO};
// The signals that report a fault of the program itself.
constexpr std::array crash_signals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// What each signal did before the program changed it, to put back at the end.
std::array<struct sigaction, NSIG> saved{};
std::array<bool, NSIG> changed{};

void wake_up() {
  const int saved_errno = errno;
  const char byte = 1;
  if (wakeup[1] >= 0) {
    [[maybe_unused]] auto n = ::write(wakeup[1], &byte, 1);  // a full pipe is awake already
    woken.store(true, std::memory_order_relaxed);
    signals_come.fetch_add(1, std::memory_order_relaxed);
    if (pollfd* entry = watched_entry.load(std::memory_order_relaxed)) {
      std::atomic_ref(entry->fd).store(wakeup[0], std::memory_order_relaxed);
    }
  }
  errno = saved_errno;
}

void on_request(int signal_number) {
  switch (signal_number) {
    case SIGINT: flags.interrupt = true; break;
    case SIGTSTP: flags.stop = true; break;
    case SIGCONT: flags.resumed = true; break;
    case SIGWINCH: flags.resized = true; break;
    default:  // SIGHUP, SIGTERM and every other ending signal
      if (signal_number != SIGHUP) flags.ending_signal = signal_number;
      flags.hang_up = true;
      break;
  }
  flags.attention = true;
  wake_up();
}

// The starter ignored SIGALRM: one sent from outside is ignored still.
volatile sig_atomic_t alarm_ignored = 0;

void on_alarm(int signal_number, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_KERNEL) return;  // our timer: the interrupted call is enough
  if (!alarm_ignored) on_request(signal_number);
}

void on_crash(int signal_number) {
  if (emergency.armed.load()) {
    ::tcsetattr(emergency.settings_fd, TCSANOW, &emergency.settings);
    [[maybe_unused]] auto n = ::write(emergency.display_fd, emergency.leave.data(), emergency.leave_size);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void set_handler(int signal_number, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or poll must return
  ::sigaction(signal_number, &action, previous);
}

// Installs `handler`, remembering what was there. A signal that was ignored
// when the program started (nohup, a background start) stays ignored,
// unless `even_if_ignored`.
void install(int signal_number, void (*handler)(int), bool even_if_ignored = false) {
  struct sigaction previous {};
  set_handler(signal_number, handler, &previous);
  saved[static_cast<std::size_t>(signal_number)] = previous;
  changed[static_cast<std::size_t>(signal_number)] = true;
  if (previous.sa_handler == SIG_IGN && !even_if_ignored) ::sigaction(signal_number, &previous, nullptr);
}

// Far above the descriptors that a board hands its door (a drop file names
// one by number, and one that is open counts as handed on).
constexpr int wakeup_lowest_fd = 256;

void open_wakeup_pipe() {
  if (wakeup[0] >= 0) return;
  if (::pipe2(wakeup.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    wakeup = {-1, -1};
    return;
  }
  for (int& fd : wakeup) {
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, wakeup_lowest_fd);
    if (high < 0) continue;  // no room up there: the low one serves
    ::close(fd);
    fd = high;
  }
}

void close_wakeup_pipe() {
  for (int& fd : wakeup) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

SignalFlags& signal_flags() { return flags; }

bool end_requested() { return flags.hang_up.load() || flags.interrupt.load(); }

bool nap(int milliseconds) {
  pollfd wakeup_end{wakeup[0], POLLIN, 0};
  const int ready = ::poll(&wakeup_end, wakeup[0] >= 0 ? 1 : 0, milliseconds);
  if (ready > 0) drain_signal_wakeups();
  return ready != 0;
}

int signal_wakeup_fd() { return wakeup[0]; }

unsigned signals_so_far() { return signals_come.load(std::memory_order_relaxed); }

void drain_signal_wakeups() {
  // Cleared first: a signal that lands during the drain is heard next time.
  woken.store(false, std::memory_order_relaxed);
  char buffer[64];
  while (wakeup[0] >= 0 && ::read(wakeup[0], buffer, sizeof buffer) > 0) {
  }
}

namespace {

// Fills the entry in when a signal may have come; a handler that runs
// from here on fills it in itself.
void watch(pollfd* entry) {
  watched_entry.store(entry, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (entry != nullptr && woken.load(std::memory_order_relaxed)) {
    std::atomic_ref(entry->fd).store(wakeup[0], std::memory_order_relaxed);
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

WatchedWakeup::WatchedWakeup(pollfd& entry) : outer_(watched_entry.load(std::memory_order_relaxed)) {
  entry.events = POLLIN;
  entry.revents = 0;
  std::atomic_ref(entry.fd).store(-1, std::memory_order_relaxed);
  watch(&entry);
}

// A wait within a wait (a write while the screen is shown before blocking)
// hands the watch back to the outer one.
WatchedWakeup::~WatchedWakeup() { watch(outer_); }

void set_emergency_restore(int settings_fd, const termios& settings, int display_fd,
                           std::string_view leave_bytes) {
  emergency.armed = false;
  emergency.settings_fd = settings_fd;
  emergency.settings = settings;
  emergency.display_fd = display_fd;
  emergency.leave_size = std::min(leave_bytes.size(), emergency.leave.size());
  std::memcpy(emergency.leave.data(), leave_bytes.data(), emergency.leave_size);
  emergency.armed = true;
}

void clear_emergency_restore() { emergency.armed = false; }

void install_signal_handlers() {
  if (wakeup[0] >= 0) return;  // installed already: what was there before stays saved
  open_wakeup_pipe();
  for (const int signal_number : request_signals) {
    // Continue and resize are ours to watch whatever the starter ignored.
    install(signal_number, on_request, signal_number == SIGCONT || signal_number == SIGWINCH);
  }
  for (const int signal_number : ending_signals) install(signal_number, on_request);
  {
    struct sigaction action {};
    action.sa_sigaction = on_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;  // no SA_RESTART: the blocked call must return
    struct sigaction previous {};
    ::sigaction(SIGALRM, &action, &previous);
    saved[SIGALRM] = previous;
    changed[SIGALRM] = true;
    // Ours even when the starter ignored it: an ignored signal would cut
    // no blocked call short, and a lock wait would outlast every limit.
    alarm_ignored = previous.sa_handler == SIG_IGN;
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) install(signal_number, on_request);
  for (const int signal_number : crash_signals) install(signal_number, on_crash, true);
  install(SIGPIPE, SIG_IGN, true);
  // Past the file size limit a write must fail with EFBIG ("Disk full"),
  // not kill the run with the answers still unwritten.
  install(SIGXFSZ, SIG_IGN, true);
}

bool broken_pipes_ignored() { return changed[SIGPIPE]; }

void restore_signal_handlers() {
  for (std::size_t signal_number = 1; signal_number < changed.size(); ++signal_number) {
    if (!changed[signal_number]) continue;
    ::sigaction(static_cast<int>(signal_number), &saved[signal_number], nullptr);
    changed[signal_number] = false;
  }
  close_wakeup_pipe();
}

void wake_me_at(std::optional<std::chrono::steady_clock::time_point> moment) {
  itimerval timer{};
  if (moment) {
    const auto left = std::chrono::ceil<std::chrono::microseconds>(*moment - std::chrono::steady_clock::now()).count();
    const long long micros = std::max<long long>(left, 1);
    timer.it_value.tv_sec = static_cast<time_t>(micros / 1'000'000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
    // And again every few milliseconds until the timer is put off: a first
    // signal that lands before the call has blocked (a short timer, a busy
    // machine) would otherwise leave the call blocked with no timer left.
    timer.it_interval.tv_usec = 20'000;
  }
  ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void stop_process_now() {
  struct sigaction ours {};
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  set_handler(SIGTSTP, on_request, &ours);
}

}  // namespace qevnet::platform
