#include "console/line_keys.h"

#include <cstdint>

#include "base/control_bytes.h"

namespace qevnet::console {
namespace {

using codec::Key;

EditAction action_for_byte(std::uint8_t byte) {
  if (byte >= 32 || base::is_stored_control_byte(byte)) return EditAction::character;
  switch (byte) {
    case 2: return EditAction::word_left;
    case 3: return EditAction::break_key;
    case 5: return EditAction::erase_to_end;
    case 6: return EditAction::word_right;
    case 8: return EditAction::backspace;
    case 9: return EditAction::tab;
    case 10: return EditAction::mode_off;
    case 11: return EditAction::home;
    case 13: return EditAction::enter;
    case 14: return EditAction::end;
    case 18: return EditAction::toggle_insert;
    case 20: return EditAction::key_line;
    case 21: case 27: return EditAction::erase_line;
    case 28: return EditAction::right;
    case 29: return EditAction::left;
    default: return EditAction::bell;  // 0 (Ctrl+2), 7, 12, 30, 31
  }
}

}  // namespace

EditAction action_for(Key key) {
  if (codec::is_byte(key)) return action_for_byte(codec::key_byte(key));
  switch (key) {
    case Key::left: return EditAction::left;
    case Key::right: return EditAction::right;
    case Key::home: return EditAction::home;
    case Key::end: return EditAction::end;
    case Key::insert: return EditAction::toggle_insert;
    case Key::del: return EditAction::delete_byte;
    case Key::ctrl_left: return EditAction::word_left;
    case Key::ctrl_right: return EditAction::word_right;
    case Key::ctrl_end: return EditAction::erase_to_end;
    case Key::up:
    case Key::down:
    case Key::ctrl_home:
    case Key::ctrl_page_down:
    case Key::page_up:
    case Key::page_down:
    case Key::ctrl_page_up:
    case Key::shift_tab:
    case Key::modified_function:
    case Key::alt_letter:
    case Key::alt_digit:
    case Key::unrepresentable:
      return EditAction::bell;
    default:
      // F1 to F12 carry no text here; pause belongs to the run frame and
      // never gets this far; anything else is ignored.
      return EditAction::nothing;
  }
}

bool turns_insert_off(EditAction action) {
  switch (action) {
    case EditAction::left:
    case EditAction::right:
    case EditAction::home:
    case EditAction::end:
    case EditAction::word_left:
    case EditAction::word_right:
    case EditAction::erase_to_end:
    case EditAction::erase_line:
    case EditAction::mode_off:
      return true;
    default:
      return false;
  }
}

}  // namespace qevnet::console
