/*
 * Edits one line of text key by key while the text screen shows it. Characters gather in typeahead
 * and enter edit_text as a run; a key that is no character puts the run in first, so its action
 * works on the complete text. read_line sets up an EntryScope, starts the line, then alternates
 * before_key_wait and feed_entry until a step other than go_on comes back; complete_line belongs
 * after Enter only. LineEditor holds the text and TextScreen the cursor cell, and the two must
 * move together until finish_entry parts them.
 */
#include "console/line_editor.h"

#include <exception>
#include <new>

#include "console/line_edits.h"
#include "console/line_keys.h"
#include "console/word_moves.h"
#include "base/run_time_error.h"

namespace qevnet::console {
namespace {

using codec::Key;

std::span<const std::uint8_t> text_of(const LineEditor& editor) {
  return std::span(editor.edit_text).first(editor.edit_length);
}

// A character key. On the console 16 gathered characters go in when a 17th
// arrives; from redirected input they go in as soon as there are 16.
void gather(LineEditor& editor, TextScreen& screen, std::uint8_t byte, bool from_console) {
  // The flush sets the count to 0 even when the run is refused, so the 17th character lands at
  // index 0 and the write below stays inside the 16 slots.
  if (from_console && editor.typeahead_count == typeahead_limit) flush_typeahead(editor, screen);
  editor.typeahead[editor.typeahead_count++] = byte;
  if (!from_console && editor.typeahead_count == typeahead_limit) flush_typeahead(editor, screen);
}

void move_to_end(LineEditor& editor, TextScreen& screen) {
  move_cursor_to(editor, screen, editor.edit_length);
}

void right(LineEditor& editor, TextScreen& screen, bool from_console) {
  if (editor.edit_cursor < editor.edit_length) {
    step_right(editor, screen);
  } else {
    // handle_key has just emptied the typeahead, so this blank starts a new run and meets the
    // length limit like a typed character.
    gather(editor, screen, ' ', from_console);  // the line grows by one blank
  }
}

void flip_key_line(TextScreen& screen) {
  screen.key_line_on = !screen.key_line_on;
  draw_key_line(screen);
}

// Every key but a character: the gathered characters are already in.
KeyOutcome act(LineEditor& editor, TextScreen& screen, EditAction action, bool from_console) {
  // This comes before the switch, so the action itself already runs with insert mode off.
  if (turns_insert_off(action)) editor.insert_mode = false;
  switch (action) {
    case EditAction::enter: return KeyOutcome::enter;
    case EditAction::break_key:
      move_to_end(editor, screen);
      return KeyOutcome::break_key;
    case EditAction::backspace: backspace(editor, screen); break;
    case EditAction::delete_byte: delete_under_cursor(editor, screen); break;
    case EditAction::tab: insert_tab(editor, screen); break;
    case EditAction::toggle_insert: editor.insert_mode = !editor.insert_mode; break;
    case EditAction::left: step_left(editor, screen); break;
    case EditAction::right: right(editor, screen, from_console); break;
    case EditAction::home: move_cursor_to(editor, screen, 0); break;
    case EditAction::end: move_to_end(editor, screen); break;
    case EditAction::word_left:
      move_by_steps_to(editor, screen, previous_word_start(text_of(editor), editor.edit_cursor));
      break;
    case EditAction::word_right:
      move_by_steps_to(editor, screen, next_word_start(text_of(editor), editor.edit_cursor));
      break;
    case EditAction::erase_to_end: erase_to_end(editor, screen); break;
    case EditAction::erase_line: erase_line(editor, screen); break;
    case EditAction::key_line: flip_key_line(screen); break;
    case EditAction::bell: ring_bell(screen); break;
    case EditAction::mode_off:
    case EditAction::nothing:
    // handle_key gathers characters and returns before it gets here; the case only completes the
    // switch.
    case EditAction::character: break;
  }
  return KeyOutcome::go_on;
}

std::string copy_line(const LineEditor& editor) {
  try {
    return line_text(editor);
  } catch (const std::bad_alloc&) {
    base::raise_error(base::error::out_of_string_space);
  }
}


// The cursor shape while the entry waits for a key.
CursorShape waiting_shape(const LineEditor& editor) {
  return editor.insert_mode ? insert_cursor_shape : normal_cursor_shape;
}

// Redirected input ended: the line goes in as far as it got, and 62 is raised.
[[noreturn]] void input_ended(LineEditor& editor, TextScreen& screen) {
  // The run goes in before the move, because the end of the text is known only once edit_length
  // counts it.
  flush_typeahead(editor, screen);
  move_cursor_to(editor, screen, editor.edit_length);
  screen.editing_mode = false;
  base::raise_error(base::error::input_past_end);
}

}  // namespace

void begin_entry(LineEditor& editor, TextScreen& screen) {
  editor = LineEditor{};
  screen.editing_mode = true;
  settle_cursor(editor, screen);  // a pending wrap starts the entry on the next row
}

KeyOutcome handle_key(LineEditor& editor, TextScreen& screen, Key key, bool from_console) {
  const EditAction action = action_for(key);
  if (action == EditAction::character) {
    gather(editor, screen, codec::key_byte(key), from_console);
    return KeyOutcome::go_on;
  }
  // The flush must see refusing_burst as the burst left it. Cleared first, the tail of a refused
  // paste would go in behind the gap and splice the line.
  flush_typeahead(editor, screen);
  editor.refusing_burst = false;
  return act(editor, screen, action, from_console);
}

void flush_typeahead(LineEditor& editor, TextScreen& screen) {
  if (editor.typeahead_count == 0) return;
  const auto run = std::span(editor.typeahead).first(static_cast<std::size_t>(editor.typeahead_count));
  editor.typeahead_count = 0;  // a refused run is dropped all the same
  if (editor.refusing_burst) return;
  // Later runs are now dropped without another try, until end_of_burst or a key that is no
  // character clears the flag.
  if (!insert_characters(editor, screen, run)) editor.refusing_burst = true;
}

void end_of_burst(LineEditor& editor, TextScreen& screen) {
  flush_typeahead(editor, screen);
  editor.refusing_burst = false;
}

void finish_entry(LineEditor& editor, TextScreen& screen) {
  // Afterwards edit_cursor is the end of the text while the screen cursor may stand inside it, so
  // no edit may follow before the next begin_entry.
  const auto row = screen.cursor_row;
  const auto column = screen.cursor_column;
  move_to_end(editor, screen);
  screen.cursor_row = row;
  screen.cursor_column = column;
  // The shape goes back to normal here, since the entry may have ended in insert mode.
  if (screen.cursor_visible) {
    show_cursor(screen, normal_cursor_shape);
  } else {
    hide_cursor(screen);
  }
}

std::string line_text(const LineEditor& editor) {
  return std::string(reinterpret_cast<const char*>(editor.edit_text.data()), editor.edit_length);
}

// The count taken here lets the destructor tell an error raised during the entry from one that was
// already unwinding before it.
EntryScope::EntryScope(TextScreen& screen) : screen_(screen), exceptions_(std::uncaught_exceptions()) {}

EntryScope::~EntryScope() {
  screen_.editing_mode = false;
  if (std::uncaught_exceptions() > exceptions_) hide_cursor(screen_);
}

void start_line(LineEntry& entry, TextScreen& screen, std::string_view prompt) {
  for (const char c : prompt) put_char(screen, static_cast<std::uint8_t>(c));
  // The prompt is written before begin_entry sets editing_mode, and the cell behind it becomes the
  // start of the line.
  begin_entry(entry.editor, screen);
}

void before_key_wait(LineEntry& entry, TextScreen& screen, bool key_queued) {
  // Redirected input is never in a burst here, so its characters wait for a full run, a key that
  // is no character or the end of input.
  if (entry_in_burst(entry) && !key_queued) end_of_burst(entry.editor, screen);
  if (entry.echo) entry.echo->changed(entry.editor);
  show_cursor(screen, waiting_shape(entry.editor));
}

EntryStep feed_entry(LineEntry& entry, TextScreen& screen, const KeyEvent& event) {
  hide_cursor(screen);
  if (event.kind == KeyEvent::Kind::run_ended) return EntryStep::run_ended;
  if (event.kind == KeyEvent::Kind::end_of_input) {
    // input_ended does not return, so the echo has to hear of the last run first. The flush inside
    // input_ended then finds nothing left.
    if (entry.echo) {
      flush_typeahead(entry.editor, screen);
      entry.echo->changed(entry.editor);
    }
    input_ended(entry.editor, screen);
  }
  const KeyOutcome outcome = handle_key(entry.editor, screen, event.key, entry.from_console);
  // After go_on the next before_key_wait tells the echo; an entry that ends has no further wait,
  // so it is told here.
  if (outcome != KeyOutcome::go_on && entry.echo) entry.echo->changed(entry.editor);
  switch (outcome) {
    case KeyOutcome::enter:
      return EntryStep::line_done;
    case KeyOutcome::break_key:
      return EntryStep::break_key;
    case KeyOutcome::go_on:
      break;
  }
  return EntryStep::go_on;
}

std::string complete_line(LineEditor& editor, TextScreen& screen, bool stay_on_line, bool from_console,
                          PrintStream* copy) {
  // Taken before finish_entry moves edit_cursor to the end, because the copy depends on it: "abc"
  // with the cursor on position 1 goes out as "bc", then "abc" and the line end.
  const int cursor_at_enter = editor.edit_cursor;
  finish_entry(editor, screen);
  screen.editing_mode = false;
  if (copy) stream_entered_line(*copy, line_text(editor), cursor_at_enter);
  // With standard output redirected and no keyboard either, the screen
  // keeps the echo but gets no line end.
  if (!stay_on_line && (from_console || !copy)) new_line(screen);
  return copy_line(editor);
}

std::optional<std::string> read_line(TextScreen& screen, KeyboardPort& keyboard, std::string_view prompt,
                                     bool stay_on_line, PrintStream* copy, EntryEcho* echo) {
  LineEntry entry;
  entry.from_console = keyboard.is_console();
  entry.echo = echo;
  const EntryScope scope(screen);
  start_line(entry, screen, prompt);
  for (;;) {
    // The keyboard is asked for a queued key only during a burst; otherwise the answer would
    // change nothing.
    before_key_wait(entry, screen, entry_in_burst(entry) && keyboard.key_waiting());
    switch (feed_entry(entry, screen, keyboard.next_key())) {
      case EntryStep::go_on:
        continue;
      case EntryStep::line_done:
        return complete_line(entry.editor, screen, stay_on_line, entry.from_console, copy);
      case EntryStep::break_key:
      case EntryStep::run_ended:
        // No line end is written here, so the cursor stays on the row of the text.
        return std::nullopt;
    }
  }
}

}  // namespace qevnet::console
