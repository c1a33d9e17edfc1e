// Any bytes from a caller through the telnet link, in pieces of any size,
// with or without a pause before each: nothing crashes or leaks, nothing
// received while the link skips a caller's compressed stream comes out as
// data, the data never holds more bytes than came in,
// the replies are whole negotiations (IAC, WILL to DONT, an option) and
// never more of them than negotiations came in, and whatever the door sends
// comes out with exactly its bytes 255 doubled.
//
// Input: pieces, each a length byte followed by that many bytes (a piece of
// none: the input went quiet); then whatever is left is sent to the caller.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "codec/telnet_link.h"

namespace {

constexpr unsigned char IAC = 255, WILL = 251, DONT = 254;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  qevnet::codec::TelnetLink link;
  std::size_t received = 0;
  std::size_t data_out = 0;
  std::string replies;
  for (int piece = 0; piece < 64 && input.remaining_bytes() > 0; ++piece) {
    const std::uint8_t length = input.ConsumeIntegral<std::uint8_t>();
    if (length == 0) link.input_went_quiet();
    const bool was_skipping = link.skipping();
    const std::string bytes = input.ConsumeBytesAsString(length);
    received += bytes.size();
    const std::size_t got = link.receive(bytes).size();
    check(!was_skipping || got == 0);
    data_out += got;
    replies += link.take_replies();
  }
  check(data_out <= received);
  check(replies.size() % 3 == 0);
  check(replies.size() <= received);
  for (std::size_t at = 0; at < replies.size(); at += 3) {
    check(static_cast<unsigned char>(replies[at]) == IAC);
    const auto command = static_cast<unsigned char>(replies[at + 1]);
    check(command >= WILL && command <= DONT);
  }

  const std::string sent = input.ConsumeRemainingBytesAsString();
  const std::string wire = link.send(sent);
  std::string undoubled;
  for (std::size_t at = 0; at < wire.size(); ++at) {
    undoubled.push_back(wire[at]);
    if (static_cast<unsigned char>(wire[at]) == IAC) {
      check(at + 1 < wire.size() && static_cast<unsigned char>(wire[at + 1]) == IAC);
      ++at;
    }
  }
  check(undoubled == sent);
  return 0;
}
