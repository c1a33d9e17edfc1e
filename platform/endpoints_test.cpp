#include "platform/endpoints.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_directory.h"

namespace qevnet::platform {
namespace {

// Standard output and error pointed elsewhere while it lives; the test's
// own back after.
class StandardStreamsMoved {
 public:
  StandardStreamsMoved(int out, int err) : saved_out_(::dup(STDOUT_FILENO)), saved_err_(::dup(STDERR_FILENO)) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
  }
  ~StandardStreamsMoved() {
    ::dup2(saved_out_, STDOUT_FILENO);
    ::dup2(saved_err_, STDERR_FILENO);
    ::close(saved_out_);
    ::close(saved_err_);
  }
  StandardStreamsMoved(const StandardStreamsMoved&) = delete;
  StandardStreamsMoved& operator=(const StandardStreamsMoved&) = delete;

 private:
  int saved_out_;
  int saved_err_;
};

// The operator's log is standard error only when that is neither where the
// screen is drawn nor where printed texts go: the same file reached by
// another descriptor counts as the same.
TEST(Endpoints, TheLogIsStandardErrorOnlyApartFromTheScreenAndThePrintedTexts) {
  tests::ScratchDirectory dir;
  const int printed = ::open((dir / "printed").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int other_file = ::open((dir / "log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  int caller[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller), 0);
  const int caller_again = ::fcntl(caller[0], F_DUPFD_CLOEXEC, 0);
  struct Case {
    const char* name;
    bool door;  // the screen on the caller's socket, else a shell's run printing into `printed`
    int err;
    bool log;
  };
  const Case cases[] = {
      {"door, standard error another file", true, other_file, true},
      {"door, standard error a pipe", true, pipe_ends[1], true},
      {"door, standard error the caller's socket", true, caller[0], false},
      {"door, standard error the caller's socket by another descriptor", true, caller_again, false},
      {"printing, standard error another file", false, other_file, true},
      {"printing, standard error the same file", false, printed, false},
      {"printing, standard error a pipe", false, pipe_ends[1], true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleEndpoints endpoints;
    {
      const StandardStreamsMoved moved(printed, c.err);
      if (c.door) {
        endpoints = door_endpoints(DoorLink::socket, caller[0]).value_or(ConsoleEndpoints{});
      } else {
        endpoints = standard_endpoints();
      }
    }
    if (c.door) {
      EXPECT_EQ(endpoints.screen.fd, caller[0]);
    }
    EXPECT_EQ(endpoints.log.fd, c.log ? STDERR_FILENO : -1);
    close_endpoints(endpoints);
  }
  for (const int fd : {printed, other_file, pipe_ends[0], pipe_ends[1], caller[0], caller[1], caller_again}) ::close(fd);
}

}  // namespace
}  // namespace qevnet::platform
