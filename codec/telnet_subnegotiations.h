#pragma once
// Takes every subnegotiation (IAC SB option ... IAC SE) out of a telnet
// peer's bytes before the protocol library sees them, and passes on the rest
// (data, IAC IAC, commands and negotiations) unchanged. The library never
// parses a subnegotiation: its buffer for one is bounded, and past the bound
// the rest used to come out as data; and on a peer's compression marker it
// would start inflating the peer's input, which only a server may send
// compressed.
//
// - A subnegotiation is dropped whole, whatever its length, also when it is
//   split across calls. The first max_kept_bytes of its data (IAC IAC as
//   one 255) are kept for the caller to read; a longer one is marked cut.
// - IAC followed by anything but SE or IAC inside a subnegotiation ends it
//   unfinished (it is not reported); the IAC and that byte are then read
//   as a command, as the protocol's error rule has it.
// - A peer's IAC SB COMPRESS (85) or COMPRESS2 (86) is a claim that what
//   follows is compressed: none of it is read. Everything is dropped from
//   there until input_went_quiet() (the caller calls it after a pause of
//   quiet_ms with no byte), and then reading starts afresh.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qevnet::codec {

struct Subnegotiation {
  std::uint8_t option = 0;
  std::string data;  // at most max_kept_bytes
  bool cut = false;  // there was more than that
};

// A negotiation as the peer sent it (passed on as well), for what the
// protocol library does not tell: a refusal of what we asked for.
struct Negotiation {
  std::uint8_t command = 0;  // 251 WILL to 254 DONT
  std::uint8_t option = 0;
};

// What the filter found besides the data, in these bytes.
struct PeerMessages {
  std::vector<Subnegotiation> subnegotiations;
  std::vector<Negotiation> negotiations;
};

class SubnegotiationFilter {
 public:
  static constexpr std::size_t max_kept_bytes = 64;
  static constexpr int quiet_ms = 500;

  // Appends the bytes that are not part of a subnegotiation to `passed`,
  // and each subnegotiation and negotiation that ended in these bytes to
  // `found`.
  void take(std::string_view bytes, std::string& passed, PeerMessages& found);

  // True between a peer's commands and subnegotiations: bytes without IAC
  // are then data, all of them.
  bool in_data() const { return state_ == State::data; }
  // True while a compression marker's stream is being dropped.
  bool skipping() const { return state_ == State::skipping; }
  void input_went_quiet();

 private:
  enum class State { data, command, option, sb_option, sb_data, sb_iac, skipping };

  void after_iac(std::uint8_t byte, std::string& passed);
  void keep(char byte);  // into the current subnegotiation's data, up to the bound

  State state_ = State::data;
  Subnegotiation current_;
  std::uint8_t command_ = 0;  // of the negotiation whose option comes next
};

}  // namespace qevnet::codec
