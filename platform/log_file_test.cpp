#include "platform/log_file.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/signals.h"

namespace qevnet::platform {
namespace {

// The operator's log on a pipe whose reader has gone (a board's log
// collector that died): the line is lost, and the run goes on, whether the
// run's signal handlers are in place (the signal ignored) or not yet (the
// signal held and taken), with SIGPIPE left as it was found.
TEST(LogFile, ALineToAPipeNobodyReadsEndsNothing) {
  struct sigaction before {};
  struct sigaction at_default {};
  at_default.sa_handler = SIG_DFL;
  sigemptyset(&at_default.sa_mask);
  ::sigaction(SIGPIPE, &at_default, &before);
  for (const bool handlers : {false, true}) {
    SCOPED_TRACE(handlers ? "handlers installed" : "no handlers yet");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    if (handlers) install_signal_handlers();
    EXPECT_EQ(broken_pipes_ignored(), handlers);
    append_log_line(Endpoint{ends[1], EndpointKind::stream, false}, "2026-12-25T10:00:00Z qevnet[1] start\n");
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);  // nothing left to end the run later
    if (handlers) restore_signal_handlers();
    ::close(ends[1]);
    struct sigaction now {};
    ::sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
  ::sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
}  // namespace qevnet::platform
