#pragma once
// What each key does during line entry: the key table as one mapping, kept
// apart from the actions so that it can be read (and tested) at a glance.
#include "codec/key.h"

namespace qevnet::console {

enum class EditAction {
  character,      // the byte goes to typeahead and from there into the line
  enter,          // ends the entry
  backspace,      // deletes the byte before the cursor (or under it at 0)
  delete_byte,    // deletes the byte under the cursor
  tab,            // blanks up to the next multiple of 8 from the text start
  toggle_insert,  // Insert, Ctrl+R
  left,
  right,          // at the end of the text the line grows by one blank
  home,
  end,
  word_left,
  word_right,
  erase_to_end,   // Ctrl+End, Ctrl+E
  erase_line,     // Esc, Ctrl+U
  mode_off,       // Ctrl+J: insert mode off and nothing else
  key_line,       // Ctrl+T: flips the function key labels on row 25
  break_key,      // Ctrl+C, Ctrl+Break
  bell,           // a key without an action that says so
  nothing,        // function keys and keys the table does not know
};

EditAction action_for(codec::Key key);

// Keys whose action switches insert mode off first.
bool turns_insert_off(EditAction action);

}  // namespace qevnet::console
