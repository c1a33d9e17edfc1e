/*
 * Names the key behind a complete CSI or SS3 sequence from its body and final byte alone, keeping
 * no state between calls. csi_key and ss3_key first parse the body into Parameters, then find a
 * base key by number or letter and let with_modifiers fold Shift, Alt and Ctrl into it; kitty's
 * CSI u form settles its modifiers itself. An empty optional means the bytes were no key press,
 * while Key::other means a press without a name here, so the two must not be swapped.
 * position_report reads its body separately, since it must refuse what parse_parameters tolerates.
 */
#include "codec/key_sequences.h"

#include <algorithm>
#include <array>

namespace qevnet::codec {
namespace {

constexpr int shift = 1;
constexpr int ctrl = 4;
constexpr int lock_bits = 64 | 128;  // kitty's Caps Lock and Num Lock
constexpr int value_limit = 1'000'000;
constexpr int kitty_pause = 57362;
constexpr int kitty_release = 3;
constexpr int paste_start = 200;
constexpr int paste_end = 201;

// The parameters of a sequence: up to three ';' fields of which the first
// ':' sub-field counts, and kitty's event type after the modifiers.
struct Parameters {
  // An empty field and a typed 0 look the same here; count tells whether the field was there at
  // all.
  std::array<int, 3> field{};  // 0 when empty or not given
  int count = 0;               // fields given; an empty body has none
  int event = 1;               // 1 press, 2 repeat, 3 release
  bool reply = false;          // private marker or intermediate byte: never a key
};

// The cap keeps a long run of digits from overflowing int: the largest step is 1,000,000 * 10 + 9,
// which still fits.
void add_digit(int& value, char digit) { value = std::min(value * 10 + (digit - '0'), value_limit); }

// Reads "1;5:3" as fields 1 and 5, count 2, event 3. Fields past the third raise count but their
// digits are dropped.
Parameters parse_parameters(std::string_view body) {
  Parameters parameters;
  if (!body.empty() && body.front() >= '<' && body.front() <= '?') parameters.reply = true;
  if (!body.empty()) parameters.count = 1;
  int field = 0;
  int sub_field = 0;
  int ignored = 0;
  for (const char c : body) {
    if (c == ';') {
      ++field;
      sub_field = 0;
      parameters.count = field + 1;
    } else if (c == ':') {
      ++sub_field;
      // Clears the default of 1 before digits arrive; otherwise the 3 of "1;5:3" would be added to
      // it and read as 13.
      if (field == 1 && sub_field == 1) parameters.event = 0;
    } else if (c >= '0' && c <= '9') {
      // Digits of further fields and sub-fields land in a throwaway, so they neither disturb the
      // kept values nor index past the array.
      int* target = &ignored;
      if (sub_field == 0 && field < 3) target = &parameters.field[field];
      if (field == 1 && sub_field == 1) target = &parameters.event;
      add_digit(*target, c);
    } else {
      parameters.reply = true;
    }
  }
  return parameters;
}

// The parameter is 1 plus the bits, so 5 gives 4, Ctrl. With Caps Lock it is 69: 68 less the lock
// bit is again 4. An empty field, 0, counts as no modifiers.
int modifier_bits(int parameter) { return parameter <= 1 ? 0 : (parameter - 1) & ~lock_bits; }

int modifiers_in_field(const Parameters& parameters, int field) {
  return parameters.count > field ? modifier_bits(parameters.field[field]) : 0;
}

// This range and the next lean on the order of the enumerators in Key; moving one there changes
// what counts as a function or navigation key.
bool is_function(Key key) { return key >= Key::f1 && key <= Key::f12; }
bool is_navigation(Key key) { return key >= Key::up && key <= Key::page_down; }

// Ctrl+Down has no form of its own and falls to the default.
Key ctrl_form(Key key) {
  switch (key) {
    case Key::up: return Key::pause;
    case Key::left: return Key::ctrl_left;
    case Key::right: return Key::ctrl_right;
    case Key::home: return Key::ctrl_home;
    case Key::end: return Key::ctrl_end;
    case Key::page_up: return Key::ctrl_page_up;
    case Key::page_down: return Key::ctrl_page_down;
    default: return Key::other;
  }
}

Key with_modifiers(Key key, int modifiers) {
  if (modifiers == 0) return key;
  if (is_function(key) || key == Key::modified_function) return Key::modified_function;
  if (is_navigation(key)) {
    if (modifiers == shift) return key;
    if (modifiers == ctrl) return ctrl_form(key);
  }
  // Shift is already part of this key, so a modifier sent along with it, as in CSI 1;2Z, must not
  // turn it into Key::other.
  if (key == Key::shift_tab) return key;
  return Key::other;
}

// The keys of CSI <n>~, numbered as on the VT220 keyboard.
std::optional<Key> numbered_key(int number) {
  // The numbering skips 16, 22, 27 and 30, so each group subtracts a different offset: 15 is F5,
  // 17 is F6 and 23 is F11.
  switch (number) {
    case 1: case 7: return Key::home;
    case 2: return Key::insert;
    case 3: return Key::del;
    case 4: case 8: return Key::end;
    case 5: return Key::page_up;
    case 6: return Key::page_down;
    case 11: case 12: case 13: case 14: case 15: return function_key(number - 10);
    case 17: case 18: case 19: case 20: case 21: return function_key(number - 11);
    case 23: case 24: return function_key(number - 12);
    case 25: case 26: case 28: case 29: case 31: case 32: case 33: case 34:
      return Key::modified_function;  // F13..F20
    default: return std::nullopt;
  }
}

Key numbered_key(const Parameters& parameters, int modifiers) {
  const auto key = numbered_key(parameters.field[0]);
  // An unknown number is still a key press, hence Key::other and not an empty result.
  return key ? with_modifiers(*key, modifiers) : Key::other;
}

// CSI and SS3 final letters shared by both introducers.
std::optional<Key> cursor_letter_key(char final_byte) {
  switch (final_byte) {
    case 'A': return Key::up;
    case 'B': return Key::down;
    case 'C': return Key::right;
    case 'D': return Key::left;
    case 'H': return Key::home;
    case 'F': return Key::end;
    case 'P': case 'Q': case 'R': case 'S': return function_key(final_byte - 'P' + 1);
    default: return std::nullopt;
  }
}

std::optional<Key> csi_letter_key(char final_byte) {
  if (const auto key = cursor_letter_key(final_byte)) return key;
  switch (final_byte) {
    case 'Z': return Key::shift_tab;
    case 'K': return Key::end;      // PC ANSI; no other terminal sends CSI K
    case '@': return Key::insert;   // PC ANSI
    case 'V': return Key::page_up;  // PC ANSI
    case 'U': return Key::page_down;
    case 'a': return Key::up;  // rxvt's Shift forms: Shift adds nothing here
    case 'b': return Key::down;
    case 'c': return Key::right;
    case 'd': return Key::left;
    default: return std::nullopt;
  }
}

std::optional<Key> kitty_key(const Parameters& parameters) {
  if (parameters.event == kitty_release) return std::nullopt;
  const int code = parameters.field[0];
  const int modifiers = modifiers_in_field(parameters, 1);
  // Tested before the modifiers, so Pause stays the pause key whichever of them are held.
  if (code == kitty_pause) return Key::pause;
  if (code == '\t' && modifiers == shift) return Key::shift_tab;
  // Gives the control byte a plain terminal would send: CSI 99;5u is Ctrl+C, 99 - 97 + 1 = 3.
  if (code >= 'a' && code <= 'z' && modifiers == ctrl) return byte_key(code - 'a' + 1);
  if (modifiers != 0) return Key::other;
  switch (code) {
    case '\t': case '\r': case 0x1B: return byte_key(static_cast<std::uint8_t>(code));
    // Kitty reports Backspace as 127; it is passed on as BS, 8.
    case 0x7F: return byte_key(8);
    default: return Key::other;
  }
}

bool is_reply_final(char final_byte) {
  switch (final_byte) {
    case 'I': case 'O':  // focus in and out
    case 'M': case 'm':  // mouse reports with parameters
    case 'n': case 't': case 'x': case 'y':
      return true;
    default: return false;
  }
}

// SS3 letters of the keypad in application mode, and the rxvt Ctrl arrows.
std::optional<Key> ss3_letter_key(char final_byte) {
  if (const auto key = cursor_letter_key(final_byte)) return key;
  if (final_byte >= 'T' && final_byte <= 'Z') return function_key(final_byte - 'T' + 5);
  if (final_byte >= 'p' && final_byte <= 'y') return byte_key(static_cast<std::uint8_t>('0' + final_byte - 'p'));
  // Indexes the string by distance from 'j': 'm' is 3 further on and gives '-'.
  if (final_byte >= 'j' && final_byte <= 'o') return byte_key(static_cast<std::uint8_t>("*+,-./"[final_byte - 'j']));
  switch (final_byte) {
    case '[': return Key::f12;
    case 'M': return byte_key('\r');
    case 'a': return Key::pause;  // rxvt Ctrl+Up
    case 'c': return Key::ctrl_right;
    case 'd': return Key::ctrl_left;
    default: return std::nullopt;
  }
}

// F5..F10 as VT100-style PC ANSI emulators send them.
std::optional<Key> pc_ansi_ss3_key(char final_byte) {
  constexpr std::string_view letters = "tuvlwx";
  // The position in the string is the key: 'l' stands at 3 and gives F8. These letters also belong
  // to the keypad.
  const auto at = letters.find(final_byte);
  if (at == std::string_view::npos) return std::nullopt;
  return function_key(static_cast<int>(at) + 5);
}

}  // namespace

// A '$' ends the sequence only after digits alone. With an empty body, or one like "1;2", it is an
// intermediate byte and the sequence goes on.
bool ends_csi(std::string_view body, char byte) {
  if (byte >= 0x40 && byte <= 0x7E) return true;
  // rxvt's Shift with a numbered key, CSI 23$, has no final byte after the $.
  return byte == '$' && !body.empty() &&
         std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Key> csi_key(std::string_view body, char final_byte) {
  const Parameters parameters = parse_parameters(body);
  if (parameters.reply || is_reply_final(final_byte)) return std::nullopt;
  const int modifiers = modifiers_in_field(parameters, 1);
  switch (final_byte) {
    case '~':
      if (parameters.field[0] == paste_start || parameters.field[0] == paste_end) return std::nullopt;
      return numbered_key(parameters, modifiers);
    case '^': return numbered_key(parameters, ctrl);
    case '$': return numbered_key(parameters, shift);
    case '@':
      // With a number this is rxvt's Ctrl+Shift, so 7@ is Key::other and 23@
      // Key::modified_function; a bare CSI @ goes on to the letters as Insert.
      if (parameters.count > 0) return numbered_key(parameters, ctrl | shift);
      break;
    case 'u': return kitty_key(parameters);
    case 'R':  // CSI <row>;<column>R is a cursor position report unless it reads as Shift+F3 etc.
      // 24;80R is a report, 1;2R is Shift+F3, and a bare R breaks out to become F3.
      if (parameters.count >= 2 && (parameters.field[0] != 1 || modifiers == 0)) return std::nullopt;
      break;
    case 'c':  // also the reply to a device attributes query when it has parameters
      if (parameters.count > 0) return std::nullopt;
      break;
    default: break;
  }
  if (const auto key = csi_letter_key(final_byte)) return with_modifiers(*key, modifiers);
  return Key::other;
}

std::optional<Key> ss3_key(std::string_view body, char final_byte, bool pc_ansi_keys) {
  const Parameters parameters = parse_parameters(body);
  // A lone parameter is the modifier itself, 5D being Ctrl+Left; with two it is the second, as in
  // 1;5D.
  if (parameters.reply) return std::nullopt;
  // Old xterms put the modifier first: SS3 5D.
  const int modifiers = modifiers_in_field(parameters, parameters.count >= 2 ? 1 : 0);
  std::optional<Key> key;
  // Must come before the general letters, which would take the same bytes as keypad keys: 't' is
  // F5 here but 4 there.
  if (pc_ansi_keys) key = pc_ansi_ss3_key(final_byte);
  if (!key) key = ss3_letter_key(final_byte);
  return key ? with_modifiers(*key, modifiers) : Key::other;
}

std::optional<std::pair<int, int>> position_report(std::string_view body) {
  const auto separator = body.find(';');
  if (separator == std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view digits) -> std::optional<int> {
    int value = 0;
    // Five digits at most keep the value within int without a cap. A second ';' ends up in the
    // column's part and is refused as a non-digit.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  };
  const auto row = number(body.substr(0, separator));
  const auto column = number(body.substr(separator + 1));
  // Rows and columns count from 1, so a zero is no position.
  if (!row || !column || *row == 0 || *column == 0) return std::nullopt;
  return std::pair(*row, *column);
}

Key console_function_key(char byte) {
  if (byte >= 'A' && byte <= 'E') return function_key(byte - 'A' + 1);
  return Key::other;
}

}  // namespace qevnet::codec
