#pragma once
// A decoded key press. A key that delivers a byte (a character, or Ctrl with
// a letter) keeps that byte as its value, 0 to 255; every other key has a
// code above 255.
#include <cstdint>

namespace qevnet::codec {

enum class Key : std::uint16_t {
  // 0..255: the byte itself (code page 437 character or control byte).
  up = 256,
  down,
  left,
  right,
  home,
  end,
  insert,
  del,
  page_up,
  page_down,
  ctrl_left,
  ctrl_right,
  ctrl_home,
  ctrl_end,
  ctrl_page_up,
  ctrl_page_down,
  shift_tab,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  modified_function,  // Shift, Ctrl or Alt with F1 to F12
  alt_letter,         // Alt with A to Z
  alt_digit,          // Alt with 1 to 9, 0, minus or equals
  pause,              // the run frame's pause key
  unrepresentable,    // a typed character that code page 437 has no byte for
  other,              // any other key that delivers no character
};

constexpr Key byte_key(std::uint8_t byte) { return static_cast<Key>(byte); }
constexpr bool is_byte(Key key) { return static_cast<std::uint16_t>(key) < 256; }
constexpr std::uint8_t key_byte(Key key) { return static_cast<std::uint8_t>(key); }
constexpr Key function_key(int n) {  // n = 1..12
  return static_cast<Key>(static_cast<std::uint16_t>(Key::f1) + n - 1);
}

}  // namespace qevnet::codec
