#include "runframe/keyboard.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qevnet::runframe {
namespace {

using codec::Key;

// A keyboard on one end of a socket pair, the caller on the other.
struct Caller {
  int ends[2] = {-1, -1};
  Keyboard keyboard;
  Requests requests;

  Caller() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    open_keyboard(keyboard, {ends[0], platform::EndpointKind::socket}, false, ConsoleOptions{});
  }
  ~Caller() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  void send(const std::string& bytes) { ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  std::size_t take_all() {
    std::size_t taken = 0;
    while (take_key(keyboard)) ++taken;
    return taken;
  }
};

// After the keys of one read are taken, whether the keyboard looks again
// for keys that came meanwhile: single typing (one key, room left in the
// read) needs no second look, which would cost a system call a key; a
// paste may still be arriving and is looked for again, so that it is one
// burst.
TEST(Keyboard, LooksAgainForMoreKeysOnlyAfterAReadOfSeveral) {
  const struct {
    const char* name;
    std::string first_read;
    bool looks_again;
  } cases[] = {
      {"one key", "a", false},
      {"one key of three bytes", "\x1b[A", false},
      {"two keys", "ab", true},
      {"a full read", std::string(4096, 'x'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Caller caller;
    caller.send(c.first_read);
    ASSERT_TRUE(pump_keys(caller.keyboard, caller.requests, 1000));
    caller.take_all();
    caller.send("z");  // arrives after the read
    EXPECT_EQ(key_is_waiting(caller.keyboard, caller.requests), c.looks_again);
    // Whatever was not looked for is the next wait's.
    if (!c.looks_again) {
      ASSERT_TRUE(pump_keys(caller.keyboard, caller.requests, 1000));
    }
    EXPECT_EQ(take_key(caller.keyboard), codec::byte_key('z'));
  }
}

// A lone Esc is told from a sequence by the wait's own timeout, with no
// look in between.
TEST(Keyboard, ALoneEscIsTheWaitsTimeout) {
  Caller caller;
  caller.send("\x1b");
  ASSERT_TRUE(pump_keys(caller.keyboard, caller.requests, 1000));
  EXPECT_FALSE(key_is_waiting(caller.keyboard, caller.requests));
  ASSERT_EQ(key_wait_timeout(caller.keyboard), codec::KeyDecoder::escape_timeout_ms);
  EXPECT_FALSE(pump_keys(caller.keyboard, caller.requests, key_wait_timeout(caller.keyboard)));
  EXPECT_EQ(take_key(caller.keyboard), codec::byte_key(27));
}

}  // namespace
}  // namespace qevnet::runframe
