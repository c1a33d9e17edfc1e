#include "runframe/keyboard.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "platform/byte_io.h"

namespace qevnet::runframe {
namespace {

using codec::Key;
using platform::ReadStatus;

constexpr std::size_t read_chunk = 4096;

void feed(Keyboard& keyboard, std::string_view bytes) {
  for (const char c : bytes) keyboard.decoder->feed(static_cast<std::uint8_t>(c));
}

// The telnet protocol out of what the caller sent; what it asks to be
// answered goes with the next flush of the screen, which the wait makes
// before it blocks.
void feed_through_telnet(Keyboard& keyboard, std::string_view bytes) {
  if (keyboard.telnet->received_as_is(bytes)) return feed(keyboard, bytes);
  feed(keyboard, keyboard.telnet->receive(bytes));
  if (keyboard.telnet->has_replies()) keyboard.replies += keyboard.telnet->take_replies();
}

// What a caller may keep sending while the run only reads ahead to end:
// more than that is not waited for.
constexpr std::size_t read_ahead_bound = 256 * 1024;

// Keys the terminal queued before raw mode went through the driver's
// ICRNL: their LF was a CR.
void give_back_enter(Keyboard& keyboard, std::uint8_t* bytes, std::size_t count) {
  const auto cooked = std::min(count, keyboard.cooked_left);
  for (std::size_t i = 0; i < cooked; ++i) {
    if (bytes[i] == '\n') bytes[i] = '\r';
  }
  keyboard.cooked_left -= cooked;
}

// Reads what the terminal has sent by now, without waiting. A flood that
// keeps coming is not read to its end: read_ahead_bound bounds it.
void read_what_has_come(Keyboard& keyboard, Requests& requests) {
  for (std::size_t read = 0; read < read_ahead_bound && pump_keys(keyboard, requests, 0); read += read_chunk) {
  }
}

}  // namespace

void open_keyboard(Keyboard& keyboard, const platform::Endpoint& keys, bool redirected,
                   const ConsoleOptions& options) {
  keyboard.endpoint = keys;
  keyboard.redirected = redirected;
  auto charset = codec::InputCharset::utf8;
  if (options.profile.charset == codec::Charset::cp437) {
    charset = options.utf8_keys_too ? codec::InputCharset::cp437_or_utf8 : codec::InputCharset::cp437;
  }
  keyboard.decoder.emplace(charset, options.profile.pc_ansi_keys, options.door_caller);
}

void type_ahead(Keyboard& keyboard, std::string_view bytes) { feed(keyboard, bytes); }

bool keys_can_arrive(const Keyboard& keyboard) {
  return !keyboard.redirected && keyboard.endpoint.fd >= 0 && !keyboard.gone;
}

bool pump_keys(Keyboard& keyboard, Requests& requests, int timeout_ms) {
  const auto until = timeout_ms < 0 ? std::nullopt
                                    : std::optional(platform::WaitClock::now() + std::chrono::milliseconds(timeout_ms));
  return pump_keys_until(keyboard, requests, until, timeout_ms >= codec::TelnetLink::quiet_ms);
}

bool pump_keys_until(Keyboard& keyboard, Requests& requests, std::optional<platform::WaitClock::time_point> until,
                     bool quiet_at_until) {
  if (!keys_can_arrive(keyboard)) return false;
  std::array<std::uint8_t, read_chunk> buffer;
  std::size_t got = 0;
  switch (platform::read_available_until(keyboard.endpoint.fd, until, buffer.data(), buffer.size(), got)) {
    case ReadStatus::data: {
      if (keyboard.cooked_left > 0) give_back_enter(keyboard, buffer.data(), got);
      const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), got);
      if (keyboard.telnet) {
        feed_through_telnet(keyboard, bytes);
      } else {
        feed(keyboard, bytes);
      }
      keyboard.decoder->end_of_burst();
      keyboard.more_may_wait = got == buffer.size() || keyboard.decoder->queued_keys() > 1;
      return true;
    }
    case ReadStatus::timeout:
      keyboard.more_may_wait = false;
      if (keyboard.decoder->mid_sequence()) {
        keyboard.decoder->timeout();
      } else if (keyboard.telnet && quiet_at_until) {
        keyboard.telnet->input_went_quiet();
      }
      return false;
    case ReadStatus::interrupted:
      keyboard.more_may_wait = true;
      return false;
    case ReadStatus::closed:
      keyboard.gone = true;
      report_hang_up(requests);
      return false;
  }
  return false;
}

int key_wait_timeout(const Keyboard& keyboard) {
  if (keyboard.decoder->mid_sequence()) return codec::KeyDecoder::escape_timeout_ms;
  if (keyboard.telnet && keyboard.telnet->skipping()) return codec::TelnetLink::quiet_ms;
  return -1;
}

bool key_is_waiting(Keyboard& keyboard, Requests& requests) {
  if (!keyboard.lookahead) {
    if (!keyboard.decoder->has_key() && keyboard.more_may_wait) pump_keys(keyboard, requests, 0);
    keyboard.lookahead = take_key(keyboard);
  }
  return keyboard.lookahead.has_value();
}

void discard_typed_ahead(Keyboard& keyboard, Requests& requests) {
  if (!keyboard.decoder) return;
  read_what_has_come(keyboard, requests);
  keyboard.decoder->timeout();
  while (keyboard.decoder->has_key()) keyboard.decoder->take_key();
  keyboard.lookahead.reset();
}

void read_to_the_end(Keyboard& keyboard, Requests& requests) {
  if (!keyboard.decoder) return;
  read_what_has_come(keyboard, requests);
  keyboard.decoder->timeout();  // a sequence cut off by the hang-up is what it is
  keyboard.gone = true;
}

std::optional<std::uint8_t> buffered_input_byte(Keyboard& keyboard) {
  if (keyboard.input_position == keyboard.input.size()) return std::nullopt;
  return keyboard.input[keyboard.input_position++];
}

bool read_more_input(Keyboard& keyboard) {
  keyboard.input.resize(read_chunk);
  keyboard.input_position = 0;
  std::size_t got = 0;
  const auto status =
      platform::read_available(keyboard.endpoint.fd, -1, keyboard.input.data(), keyboard.input.size(), got);
  keyboard.input.resize(got);
  if (status == ReadStatus::closed) keyboard.input_at_end = true;
  return status != ReadStatus::interrupted;
}

}  // namespace qevnet::runframe
