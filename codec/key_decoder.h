#pragma once
// Turns the bytes that the terminal sends into keys. A pure state machine:
// no I/O and no clock. The caller feeds every byte it reads and, when input
// goes quiet for escape_timeout_ms while mid_sequence() is true, calls
// timeout(); that is how a lone Esc is told apart from the start of an
// escape sequence.
//
// - ESC [ ... and ESC O ... are the escape sequences of codec/key_sequences.h.
//   One that is unknown, cut off (by the timeout or by a byte that cannot
//   belong to it), or longer than max_sequence_length bytes is dropped
//   whole: its bytes never come out as keys. The byte that cut it off is
//   then decoded afresh.
// - ESC with a letter is Key::alt_letter, with a digit, '-' or '=' it is
//   Key::alt_digit, with any other key Key::other. ESC ESC: the first is Esc.
// - Control bytes 0x00..0x1F are their byte keys; Backspace is byte 8
//   whether it comes as 0x08 or 0x7F, except that with PC ANSI keys 0x7F is
//   Delete. A bulletin board's caller (door_caller) sends 0x7F for Backspace
//   whatever the terminal, and CR NUL for Enter: there 0x7F is Backspace,
//   and a NUL right after a CR is part of that Enter.
// - Characters: in UTF-8 each character becomes its code page 437 byte.
//   One with no byte, or whose byte would act as an editing or break key
//   (U+2665 is byte 3, Ctrl+C), is Key::unrepresentable. Invalid UTF-8
//   gives one Key::unrepresentable per maximal invalid part (a stray
//   continuation byte, a bad lead byte, an overlong, surrogate or cut-off
//   form) and never a byte key. In cp437 every byte 0x80..0xFF is the
//   character it is. In cp437_or_utf8 (a caller whose board may pass on
//   UTF-8 keys unconverted) a well-formed UTF-8 character of two or more
//   bytes that arrives within one burst (see end_of_burst) is that
//   character, as in utf8; any other byte is the code page 437 character it
//   is, as in cp437.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "base/utf8.h"
#include "codec/key.h"

namespace qevnet::codec {

enum class InputCharset { utf8, cp437, cp437_or_utf8 };

class KeyDecoder {
 public:
  // How long the caller waits after ESC (or a partial sequence) before timeout().
  static constexpr int escape_timeout_ms = 50;
  // Parameter and intermediate bytes kept of one sequence; longer ones are dropped.
  static constexpr std::size_t max_sequence_length = 32;

  KeyDecoder(InputCharset charset, bool pc_ansi_keys, bool door_caller = false);

  void feed(std::uint8_t byte);  // decoded keys are queued in order
  // The bytes read at once have all been fed: in cp437_or_utf8 the bytes of
  // a UTF-8 character not finished by now are code page 437 characters.
  void end_of_burst();
  // Input went quiet: a pending lone ESC becomes Esc (byte key 27), a
  // cut-off sequence is dropped, a cut-off UTF-8 character is unrepresentable.
  void timeout();
  // True while bytes of an unfinished sequence or character are held.
  bool mid_sequence() const { return state_ != State::ground; }
  bool has_key() const { return !keys_.empty(); }
  std::size_t queued_keys() const { return keys_.size(); }
  Key take_key() {  // the oldest queued key; Key::other when there is none
    if (keys_.empty()) return Key::other;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }

  // The program asked the terminal where its cursor is (CSI 6n): the next
  // CSI <row>;<column> R is that answer, not a key. Any other report is
  // swallowed as ever.
  struct PositionReport {
    int row;
    int column;
  };
  void expect_position_report() { expecting_report_ = true; }
  std::optional<PositionReport> take_position_report() { return std::exchange(report_, std::nullopt); }

 private:
  enum class State { ground, escape, csi, ss3, console_function, mouse_report, utf8 };

  bool continue_sequence(std::uint8_t byte);  // false: the byte is not part of it
  void start(std::uint8_t byte);
  bool continue_escape(std::uint8_t byte);
  bool continue_body(std::uint8_t byte);
  void finish_body(char final_byte);
  void begin_utf8(std::uint8_t lead);
  bool continue_utf8(std::uint8_t byte);
  void put(Key key) { keys_.push_back(key); }
  void put_character(Key key);
  void put_held_as_cp437();

  InputCharset charset_;
  bool pc_ansi_keys_;
  bool door_caller_;
  bool after_cr_ = false;         // the byte before was a CR of its own
  std::array<std::uint8_t, 4> held_{};  // cp437_or_utf8: the bytes of the character being decoded
  std::size_t held_length_ = 0;
  State state_ = State::ground;
  std::array<char, max_sequence_length> body_{};  // between the introducer and the final byte
  std::size_t body_length_ = 0;
  bool body_overflow_ = false;
  int mouse_bytes_left_ = 0;      // payload of an X10 mouse report still to skip
  base::Utf8Decoder utf8_;        // the character being decoded
  bool alt_ = false;              // ESC came before the character being decoded
  std::deque<Key> keys_;
  bool expecting_report_ = false;
  std::optional<PositionReport> report_;
};

}  // namespace qevnet::codec
