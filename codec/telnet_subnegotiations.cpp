/*
 * Splits a peer's byte stream one byte at a time into bytes to pass on, negotiations found and
 * whole subnegotiations. The position is kept in state_, with command_ and current_ holding the
 * unfinished unit, so input may be cut anywhere between calls to take.
 */
#include "codec/telnet_subnegotiations.h"

namespace qevnet::codec {
namespace {

constexpr std::uint8_t IAC = 255, SB = 250, SE = 240, WILL = 251, DONT = 254;
constexpr std::uint8_t COMPRESS = 85, COMPRESS2 = 86;

}  // namespace

// The IAC itself is held back until the byte after it shows whether it
// opens a subnegotiation, so the library only ever sees whole units.
void SubnegotiationFilter::after_iac(std::uint8_t byte, std::string& passed) {
  if (byte == SB) {
    state_ = State::sb_option;
    return;
  }
  passed.push_back(static_cast<char>(IAC));
  passed.push_back(static_cast<char>(byte));
  command_ = byte;
  // WILL to DONT are the adjacent values 251 to 254, the commands followed by an option byte.
  state_ = byte >= WILL && byte <= DONT ? State::option : State::data;
}

void SubnegotiationFilter::keep(char byte) {
  if (current_.data.size() < max_kept_bytes) {
    current_.data.push_back(byte);
  } else {
    // Bytes past the limit are lost, but the mark shows that the data is incomplete.
    current_.cut = true;
  }
}

void SubnegotiationFilter::take(std::string_view bytes, std::string& passed, PeerMessages& found) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (state_) {
      case State::data:
        if (byte == IAC) {
          state_ = State::command;
        } else {
          passed.push_back(c);
        }
        break;
      case State::command:
        after_iac(byte, passed);
        break;
      case State::option:  // any byte, 255 too, is the negotiation's option
        passed.push_back(c);
        found.negotiations.push_back({command_, byte});
        state_ = State::data;
        break;
      case State::sb_option:
        current_ = {byte, {}, false};
        // Skipping starts at the option byte, without waiting for IAC SE.
        state_ = byte == COMPRESS || byte == COMPRESS2 ? State::skipping : State::sb_data;
        break;
      case State::sb_data:
        if (byte == IAC) {
          state_ = State::sb_iac;
        } else {
          keep(c);
        }
        break;
      case State::sb_iac:
        if (byte == SE) {
          found.subnegotiations.push_back(std::move(current_));
          current_ = {};
          state_ = State::data;
        } else if (byte == IAC) {
          keep(c);
          state_ = State::sb_data;
        } else {
          // Another command ends the subnegotiation early: its data is discarded and the byte read
          // as following a fresh IAC.
          current_ = {};
          after_iac(byte, passed);
        }
        break;
      case State::skipping:
        break;
    }
  }
}

void SubnegotiationFilter::input_went_quiet() {
  // Other states stay, so a half-read command survives a pause.
  if (state_ == State::skipping) state_ = State::data;
}

}  // namespace qevnet::codec
