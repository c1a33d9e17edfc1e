/*
 * Bytes are decoded by a state machine: feed() offers a byte to the sequence in progress, and one
 * that the sequence refuses, or that comes in the ground state, goes to start(). A handler that
 * refuses a byte has set state_ to ground first, so the byte can open a new sequence at once. Keys
 * leave through put() into the queue; characters pass through put_character(), which applies a
 * pending Alt. When input stops inside a sequence, timeout() or end_of_burst() settles what is
 * held.
 */
#include "codec/key_decoder.h"

#include <string_view>

#include "base/control_bytes.h"
#include "base/cp437.h"
#include "codec/key_sequences.h"

namespace qevnet::codec {
namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t del = 0x7F;
constexpr std::uint8_t backspace = 0x08;
constexpr int x10_mouse_payload = 3;  // button, column, row

bool is_letter(std::uint8_t byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }
bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_body_byte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

Key alt_key(std::uint8_t byte) {
  if (is_letter(byte)) return Key::alt_letter;
  if ((byte >= '0' && byte <= '9') || byte == '-' || byte == '=') return Key::alt_digit;
  return Key::other;
}

Key character_key(char32_t code_point) {
  const auto byte = base::cp437_byte(code_point);
  // A glyph whose byte would edit, move, break or end the entry is refused.
  if (!byte || (*byte < 0x20 && !base::is_stored_control_byte(*byte))) return Key::unrepresentable;
  return byte_key(*byte);
}

}  // namespace

KeyDecoder::KeyDecoder(InputCharset charset, bool pc_ansi_keys, bool door_caller)
    : charset_(charset), pc_ansi_keys_(pc_ansi_keys), door_caller_(door_caller) {}

void KeyDecoder::feed(std::uint8_t byte) {
  // The flag is cleared on each byte, so just the byte directly after a CR can be swallowed: CR
  // NUL NUL gives Enter and one NUL key.
  const bool after_cr = std::exchange(after_cr_, false);
  if (door_caller_ && after_cr && byte == 0x00) return;  // CR NUL: one Enter
  if (state_ == State::ground || !continue_sequence(byte)) start(byte);
}

void KeyDecoder::end_of_burst() {
  // An escape sequence stays open over the end of a burst, and so does a split character in plain
  // utf8; they wait for more bytes or for timeout().
  if (state_ != State::utf8 || charset_ != InputCharset::cp437_or_utf8) return;
  utf8_.cut_off();
  state_ = State::ground;
  put_held_as_cp437();
}

void KeyDecoder::timeout() {
  switch (state_) {
    case State::escape: put(byte_key(esc)); break;
    case State::utf8:
      utf8_.cut_off();
      if (charset_ == InputCharset::cp437_or_utf8) {
        put_held_as_cp437();
      } else {
        put_character(Key::unrepresentable);
      }
      break;
    default: break;  // a cut-off sequence is dropped
  }
  state_ = State::ground;
  alt_ = false;
}

bool KeyDecoder::continue_sequence(std::uint8_t byte) {
  switch (state_) {
    case State::escape: return continue_escape(byte);
    case State::csi:
    case State::ss3: return continue_body(byte);
    case State::console_function:
      state_ = State::ground;
      if (!is_final_byte(byte)) return false;
      put(console_function_key(static_cast<char>(byte)));
      return true;
    case State::mouse_report:
      // Payload bytes are counted, not looked at, so an ESC or a high byte among the three starts
      // nothing.
      if (--mouse_bytes_left_ == 0) state_ = State::ground;
      return true;
    case State::utf8: return continue_utf8(byte);
    case State::ground: break;
  }
  return false;
}

void KeyDecoder::start(std::uint8_t byte) {
  if (byte == esc) {
    state_ = State::escape;
  } else if (byte == del) {
    put(pc_ansi_keys_ && !door_caller_ ? Key::del : byte_key(backspace));
  } else if (byte < 0x80 || charset_ == InputCharset::cp437) {
    put_character(byte_key(byte));
    after_cr_ = byte == '\r';
  } else {
    begin_utf8(byte);
  }
}

bool KeyDecoder::continue_escape(std::uint8_t byte) {
  if (byte == esc) {  // the first ESC was the Esc key; the second may start a sequence
    // state_ stays escape for the second ESC, so ESC ESC [ A gives Esc and then Up.
    put(byte_key(esc));
    return true;
  }
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::csi : State::ss3;
    body_length_ = 0;
    body_overflow_ = false;
    return true;
  }
  state_ = State::ground;
  if (byte < 0x20) {
    // Esc, then a control key that arrived with it (typed ahead, or batched
    // by a slow link): losing an Enter or a Ctrl+C there would be worse than
    // misreading the rare Alt+Ctrl combination.
    put(byte_key(esc));
    return false;
  }
  if (byte >= 0x80) {  // Alt with a character: decode the character, then report other
    // state_ is ground by now, so feed() hands the byte to start(); put_character() turns the
    // outcome into Key::other and clears alt_.
    alt_ = true;
    return false;
  }
  put(alt_key(byte));
  return true;
}

bool KeyDecoder::continue_body(std::uint8_t byte) {
  const std::string_view body(body_.data(), body_length_);
  const char c = static_cast<char>(byte);
  // For CSI the body helps decide where the sequence ends: '$' closes rxvt's 7$ but is an
  // intermediate byte in the mode report ?2004;1$y.
  if (state_ == State::csi ? ends_csi(body, c) : is_final_byte(byte)) {
    finish_body(c);
    return true;
  }
  if (!is_body_byte(byte)) {
    state_ = State::ground;
    return false;
  }
  // An overlong body still runs to its final byte, so that its tail is consumed here and not
  // typed; finish_body() then discards it.
  if (body_length_ == body_.size()) body_overflow_ = true;
  else body_[body_length_++] = c;
  return true;
}

void KeyDecoder::finish_body(char final_byte) {
  const bool csi = state_ == State::csi;
  state_ = State::ground;
  if (body_overflow_) return;
  const std::string_view body(body_.data(), body_length_);
  // This comes before the key lookup because a report such as 1;5R also reads as Ctrl+F3.
  if (csi && final_byte == 'R' && expecting_report_) {
    if (const auto position = position_report(body)) {
      report_ = PositionReport{position->first, position->second};
      expecting_report_ = false;
      return;
    }
  }
  if (csi && body.empty() && final_byte == 'M') {
    state_ = State::mouse_report;
    mouse_bytes_left_ = x10_mouse_payload;
    return;
  }
  if (csi && body.empty() && final_byte == '[') {
    state_ = State::console_function;
    return;
  }
  const auto key = csi ? csi_key(body, final_byte) : ss3_key(body, final_byte, pc_ansi_keys_);
  if (key) put(*key);
}

void KeyDecoder::begin_utf8(std::uint8_t lead) {
  held_length_ = 0;
  if (utf8_.feed(lead) == base::Utf8Decoder::Step::more) {
    state_ = State::utf8;
    held_[held_length_++] = lead;
  } else if (charset_ == InputCharset::cp437_or_utf8) {
    put_character(byte_key(lead));
  } else {  // a stray continuation byte, or a lead byte that is never valid
    put_character(Key::unrepresentable);
  }
}

bool KeyDecoder::continue_utf8(std::uint8_t byte) {
  using Step = base::Utf8Decoder::Step;
  const Step step = utf8_.feed(byte);
  if (step == Step::more) {
    if (held_length_ < held_.size()) held_[held_length_++] = byte;
    return true;
  }
  state_ = State::ground;
  if (step == Step::character) {
    held_length_ = 0;
    put_character(character_key(utf8_.code_point()));
    return true;
  }
  if (charset_ == InputCharset::cp437_or_utf8) {  // they were code page 437 characters after all
    // An invalid byte belongs to the failed form and is given out with it. After invalid_before it
    // must not be added: returning false sends it through start(), and it would come out twice.
    if (step == Step::invalid && held_length_ < held_.size()) held_[held_length_++] = byte;
    put_held_as_cp437();
  } else {
    put_character(Key::unrepresentable);
  }
  return step != Step::invalid_before;  // a byte that could not continue it is decoded afresh
}

void KeyDecoder::put_held_as_cp437() {
  // A pending Alt goes to the first byte alone: ESC E2 96 cut off here gives Key::other, then byte
  // 0x96.
  for (std::size_t i = 0; i < held_length_; ++i) put_character(byte_key(held_[i]));
  held_length_ = 0;
}

void KeyDecoder::put_character(Key key) {
  put(alt_ ? Key::other : key);
  alt_ = false;
}

}  // namespace qevnet::codec
