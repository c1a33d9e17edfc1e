#include "platform/signals.h"
#include "platform/wait_terms.h"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace qevnet::platform {
namespace {

// What a signal must do once the handlers are in place.
enum class Expect {
  end_in_order,  // the hang-up request: answers written, terminal given back
  break_request,
  ignored,       // a broken pipe or a file size limit is a failed write instead
  crash_report,  // the terminal restored before the process dies of it
};

struct SignalCase {
  int signal_number;
  Expect expect;
};

// Every signal whose default action ends the process, written out from the
// system's list rather than taken from the program's own tables: a signal
// left out there would be left out here too.
std::vector<SignalCase> signals_that_end_a_process() {
  std::vector<SignalCase> cases = {
      {SIGHUP, Expect::end_in_order},    {SIGINT, Expect::break_request},
      {SIGQUIT, Expect::end_in_order},   {SIGILL, Expect::crash_report},
      {SIGTRAP, Expect::crash_report},   {SIGABRT, Expect::crash_report},
      {SIGBUS, Expect::crash_report},    {SIGFPE, Expect::crash_report},
      {SIGUSR1, Expect::end_in_order},   {SIGSEGV, Expect::crash_report},
      {SIGUSR2, Expect::end_in_order},   {SIGPIPE, Expect::ignored},
      {SIGALRM, Expect::end_in_order},   {SIGTERM, Expect::end_in_order},
      {SIGSTKFLT, Expect::end_in_order}, {SIGXCPU, Expect::end_in_order},
      {SIGXFSZ, Expect::ignored},        {SIGVTALRM, Expect::end_in_order},
      {SIGPROF, Expect::end_in_order},   {SIGIO, Expect::end_in_order},
      {SIGPWR, Expect::end_in_order},    {SIGSYS, Expect::crash_report},
  };
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) cases.push_back({number, Expect::end_in_order});
  return cases;
}

std::string name_of(int signal_number) {
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
    return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
  }
  const char* abbreviation = sigabbrev_np(signal_number);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal_number);
}

void clear_flags() {
  auto& flags = signal_flags();
  for (auto* flag : {&flags.attention, &flags.interrupt, &flags.hang_up, &flags.stop, &flags.resumed,
                     &flags.resized}) {
    flag->store(false);
  }
}

// The test starts every signal at its default, as a program started from a
// shell finds them, and puts the test process's own handlers back after.
class Signals : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& c : signals_that_end_a_process()) {
      struct sigaction default_action {};
      default_action.sa_handler = SIG_DFL;
      sigemptyset(&default_action.sa_mask);
      ::sigaction(c.signal_number, &default_action, &before_[c.signal_number]);
    }
    clear_flags();
  }
  void TearDown() override {
    restore_signal_handlers();
    for (const auto& c : signals_that_end_a_process()) ::sigaction(c.signal_number, &before_[c.signal_number], nullptr);
    clear_flags();
  }

 private:
  struct sigaction before_[NSIG] {};
};

TEST_F(Signals, NoSignalThatWouldEndTheProcessKeepsItsDefault) {
  install_signal_handlers();
  for (const auto& c : signals_that_end_a_process()) {
    SCOPED_TRACE(name_of(c.signal_number));
    struct sigaction now {};
    ASSERT_EQ(::sigaction(c.signal_number, nullptr, &now), 0);
    if (now.sa_handler == SIG_DFL) {
      ADD_FAILURE() << "left at its default, the signal kills the run raw, its answers lost";
      continue;
    }
    if (c.expect == Expect::crash_report) {
      EXPECT_NE(now.sa_handler, SIG_IGN);
      continue;  // raising it would end the test
    }
    clear_flags();
    ::raise(c.signal_number);
    const auto& flags = signal_flags();
    EXPECT_EQ(flags.hang_up.load(), c.expect == Expect::end_in_order);
    EXPECT_EQ(flags.interrupt.load(), c.expect == Expect::break_request);
    EXPECT_EQ(flags.attention.load(), c.expect != Expect::ignored);
  }
  drain_signal_wakeups();
}


// A wait polls the wake-up only once a signal has come, and whenever one
// comes before its poll has taken the list, the entry names the wake-up:
// one that came earlier and is not drained yet, one that lands while the
// entry is watched, and one that lands after a wait within the wait has
// ended and handed the watch back.
TEST_F(Signals, AWatchedWakeupEntryNamesTheWakeupOnceASignalHasCome) {
  install_signal_handlers();
  const auto entry_fd = [](pollfd& entry) { return std::atomic_ref(entry.fd).load(); };
  pollfd quiet{99, 0, 7};
  {
    const WatchedWakeup watched(quiet);
    EXPECT_EQ(entry_fd(quiet), -1);
    EXPECT_EQ(quiet.events, POLLIN);
    EXPECT_EQ(quiet.revents, 0);
  }
  ::raise(SIGWINCH);
  pollfd after_earlier{};
  {
    const WatchedWakeup watched(after_earlier);
    EXPECT_EQ(entry_fd(after_earlier), signal_wakeup_fd());
  }
  drain_signal_wakeups();
  pollfd outer{}, inner{};
  {
    const WatchedWakeup watched(outer);
    {
      const WatchedWakeup nested(inner);
      ::raise(SIGWINCH);  // after the inner poll returned, before the inner wait ended
      EXPECT_EQ(entry_fd(inner), signal_wakeup_fd());
      EXPECT_EQ(entry_fd(outer), -1);
    }
    EXPECT_EQ(entry_fd(outer), signal_wakeup_fd()) << "handed back with the signal not yet drained";
    pollfd wakeup = outer;
    EXPECT_EQ(::poll(&wakeup, 1, 0), 1) << "the wake-up named is readable";
  }
  drain_signal_wakeups();
  outer = inner = {};
  {
    const WatchedWakeup watched(outer);
    { const WatchedWakeup nested(inner); }
    EXPECT_EQ(entry_fd(outer), -1);
    ::raise(SIGWINCH);
    EXPECT_EQ(entry_fd(outer), signal_wakeup_fd()) << "watched again once the inner wait ended";
  }
  pollfd unwatched{};
  ::raise(SIGWINCH);
  drain_signal_wakeups();
  {
    const WatchedWakeup watched(unwatched);
    EXPECT_EQ(entry_fd(unwatched), -1) << "a drained signal is heard no more";
  }
  clear_flags();
}

// A wait that shows the screen before it blocks may wait inside that, to
// write, and so take a signal meant for it: it still hears of the signal
// and does not block.
TEST_F(Signals, ASignalTakenWhileTheScreenIsShownBeforeAWaitEndsTheWait) {
  install_signal_handlers();
  int never[2];
  ASSERT_EQ(::pipe(never), 0);
  auto& terms = wait_terms();
  const auto saved = terms;
  terms.console_fd = -1;
  terms.due.reset();
  terms.before_block = [] {
    ::raise(SIGWINCH);
    drain_signal_wakeups();  // as a write's own wait would
  };
  const auto start = WaitClock::now();
  const auto woken = wait_until_ready(never[0], POLLIN, start + std::chrono::seconds(3));
  const auto waited = WaitClock::now() - start;
  terms = saved;
  ::close(never[0]);
  ::close(never[1]);
  EXPECT_EQ(woken, Woken::request);
  EXPECT_LT(waited, std::chrono::seconds(1));
  clear_flags();
}

// Started under nohup or in the background, a run finds some signals
// ignored: a hang-up, a break or an end request sent to it then is ignored
// still, while resizing and continuing stay the run's to watch, and the
// program's own timer still cuts a blocked call short. The starter's
// choice is what is put back.
TEST_F(Signals, SignalsIgnoredAtTheStartStayIgnored) {
  struct sigaction resize_before {}, continue_before {};  // not among the fixture's
  ::sigaction(SIGWINCH, nullptr, &resize_before);
  ::sigaction(SIGCONT, nullptr, &continue_before);
  for (const int number : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGWINCH, SIGCONT}) ::signal(number, SIG_IGN);
  install_signal_handlers();
  struct Case {
    int signal_number;
    bool handled;
  };
  const Case cases[] = {{SIGHUP, false}, {SIGINT, false},  {SIGTERM, false},
                        {SIGQUIT, false}, {SIGWINCH, true}, {SIGCONT, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(name_of(c.signal_number));
    struct sigaction now {};
    ASSERT_EQ(::sigaction(c.signal_number, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler == SIG_IGN, !c.handled);
    clear_flags();
    ::raise(c.signal_number);
    EXPECT_FALSE(signal_flags().hang_up.load());
    EXPECT_FALSE(signal_flags().interrupt.load());
    EXPECT_EQ(signal_flags().attention.load(), c.handled);
  }
  drain_signal_wakeups();
  restore_signal_handlers();
  for (const auto& c : cases) {
    SCOPED_TRACE(name_of(c.signal_number));
    struct sigaction now {};
    ASSERT_EQ(::sigaction(c.signal_number, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
  }
  ::sigaction(SIGWINCH, &resize_before, nullptr);
  ::sigaction(SIGCONT, &continue_before, nullptr);
}

}  // namespace
}  // namespace qevnet::platform
