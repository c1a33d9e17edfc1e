#include "runframe/line_entry.h"

#include "console/line_editor.h"
#include "console/line_keys.h"
#include "runframe/plain_echo.h"
#include "runframe/statement_check.h"
#include "runframe/waiting.h"

namespace qevnet::runframe {
namespace {

using codec::Key;

// A typed key from the run's one wait. The clock is looked at on every
// pass while keys are queued, so a flood cannot outlast the time; after a
// wait, which ends by looking at it, not twice. `watched`: the key before
// came alone from a wait that looked at the clock, and only that key was
// handled since; then a pass that finds no key queued goes straight on to
// the wait, which looks at the clock itself.
console::KeyEvent next_typed_key(RunFrame& frame, bool& watched) {
  bool looked = watched && !key_already_read(frame.keyboard);  // the clock, just now
  bool waited = false;
  watched = false;
  for (;;) {
    if (!looked) watch_the_time(frame);
    looked = false;
    if (!check_break(frame)) return {console::KeyEvent::Kind::run_ended};
    if (const auto key = take_key(frame.keyboard)) {
      if (*key != Key::pause) {
        watched = waited && !key_already_read(frame.keyboard);
        return {console::KeyEvent::Kind::key, *key};
      }
      request_pause(frame.requests);  // the keyboard side's key: the next check holds
      continue;
    }
    wait_for_input(frame);
    looked = waited = true;
  }
}

// Redirected input: its next byte as the key of that byte.
console::KeyEvent next_input_byte(RunFrame& frame) {
  auto& keyboard = frame.keyboard;
  for (;;) {
    if (const auto byte = buffered_input_byte(keyboard)) return {console::KeyEvent::Kind::key, codec::byte_key(*byte)};
    if (keyboard.input_at_end) return {console::KeyEvent::Kind::end_of_input};
    show_console(frame);
    // A signal that cuts the wait short acts now, not at the next byte,
    // which may be long in coming.
    if (!read_more_input(keyboard) && !check_break(frame)) return {console::KeyEvent::Kind::run_ended};
  }
}

// The pause key is no key for line entry: what was typed before it is
// shown before the run holds.
bool key_queued(RunFrame& frame) {
  return key_is_waiting(frame.keyboard, frame.requests) && *frame.keyboard.lookahead != Key::pause;
}

// `cursor_fixed`: the display cannot show a cursor moved back in the line,
// so the keys that would do that ring the bell instead.
Key shown_key(Key key, bool cursor_fixed) {
  if (!cursor_fixed) return key;
  switch (console::action_for(key)) {
    case console::EditAction::left:
    case console::EditAction::home:
    case console::EditAction::word_left:
      return Key::up;  // a key that only rings the bell
    default:
      return key;
  }
}

// One entry on `screen`, fed key by key from the wait. Nothing when a break
// key or a request ended it: the run is then to end.
std::optional<std::string> enter_line(RunFrame& frame, console::TextScreen& screen, std::string_view prompt,
                                      bool stay_on_line, console::PrintStream* copy, PlainEcho* echo = nullptr,
                                      bool cursor_fixed = false) {
  console::LineEntry entry;
  entry.from_console = !frame.keyboard.redirected;
  entry.echo = echo;
  const console::EntryScope scope(screen);
  console::start_line(entry, screen, prompt);
  bool watched = false;  // the clock, since the key before
  for (;;) {
    console::before_key_wait(entry, screen, console::entry_in_burst(entry) && key_queued(frame));
    console::KeyEvent event = entry.from_console ? next_typed_key(frame, watched) : next_input_byte(frame);
    event.key = shown_key(event.key, cursor_fixed);
    switch (console::feed_entry(entry, screen, event)) {
      case console::EntryStep::go_on:
        continue;
      case console::EntryStep::line_done:
        return console::complete_line(entry.editor, screen, stay_on_line, entry.from_console, copy);
      case console::EntryStep::break_key:
        screen.editing_mode = false;
        break_stop(frame);
        return std::nullopt;
      case console::EntryStep::run_ended:
        return std::nullopt;
    }
  }
}

// On plain lines: the entry edits a copy of the screen, so that the form's
// cells stay as loaded (they give the fields' prompts), and the echo shows
// the line.
std::optional<std::string> read_plain_line(RunFrame& frame, std::string_view prompt, bool stay_on_line,
                                           console::PrintStream* copy) {
  console::TextScreen unseen = frame.screen;
  PlainEcho echo(frame.display, unseen, prompt);
  auto line = enter_line(frame, unseen, "", stay_on_line, copy, &echo, !frame.display.plain->cursor_moves());
  frame.screen.key_line_on = unseen.key_line_on;
  if (line) echo.entered();
  return line;
}

}  // namespace

std::optional<std::string> read_line(RunFrame& frame, std::string_view prompt, bool stay_on_line) {
  console::PrintStream* copy = frame.output.redirected ? &frame.output.stream : nullptr;
  if (!frame.keyboard.redirected || !frame.output.redirected) {
    if (frame.display.plain) return read_plain_line(frame, prompt, stay_on_line, copy);
    return enter_line(frame, frame.screen, prompt, stay_on_line, copy);
  }
  // Neither keys nor printed text are the console's: the echo goes
  // nowhere. The entry edits a copy of the screen; only the key line's
  // state, which outlives the entry, comes back.
  console::TextScreen unseen = frame.screen;
  auto line = enter_line(frame, unseen, prompt, stay_on_line, copy);
  frame.screen.key_line_on = unseen.key_line_on;
  return line;
}

}  // namespace qevnet::runframe
