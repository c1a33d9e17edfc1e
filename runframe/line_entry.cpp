#include "runframe/line_entry.h"

#include "console/line_editor.h"
#include "console/line_keys.h"
#include "runframe/plain_echo.h"
#include "runframe/statement_check.h"
#include "runframe/waiting.h"

namespace qevnet::runframe {
namespace {

using console::KeyEvent;
using codec::Key;

class RunKeyboard : public console::KeyboardPort {
 public:
  // `cursor_fixed`: the display cannot show a cursor moved back in the
  // line, so the keys that would do that ring the bell instead.
  explicit RunKeyboard(RunFrame& frame, bool cursor_fixed = false) : frame_(frame), cursor_fixed_(cursor_fixed) {}

  bool is_console() const override { return !frame_.keyboard.redirected; }

  KeyEvent next_key() override {
    return frame_.keyboard.redirected ? next_input_byte() : next_typed_key();
  }

  // The pause key is no key for line entry: what was typed before it is
  // shown before the run holds.
  bool key_waiting() override {
    return key_is_waiting(frame_.keyboard, frame_.requests) && *frame_.keyboard.lookahead != Key::pause;
  }

  void break_stop() override { runframe::break_stop(frame_); }

 private:
  KeyEvent next_typed_key() {
    for (;;) {
      if (!check_break(frame_)) return {KeyEvent::Kind::run_ended};
      if (const auto key = take_key(frame_.keyboard)) {
        if (*key != Key::pause) return {KeyEvent::Kind::key, shown_key(*key)};
        request_pause(frame_.requests);  // the keyboard side's key: the next check holds
        continue;
      }
      wait_for_input(frame_);
    }
  }

  KeyEvent next_input_byte() {
    auto& keyboard = frame_.keyboard;
    for (;;) {
      if (const auto byte = buffered_input_byte(keyboard)) {
        return {KeyEvent::Kind::key, shown_key(codec::byte_key(*byte))};
      }
      if (keyboard.input_at_end) return {KeyEvent::Kind::end_of_input};
      show_console(frame_);
      // A signal that cuts the wait short acts now, not at the next byte,
      // which may be long in coming.
      if (!read_more_input(keyboard) && !check_break(frame_)) return {KeyEvent::Kind::run_ended};
    }
  }

  Key shown_key(Key key) const {
    if (!cursor_fixed_) return key;
    switch (console::action_for(key)) {
      case console::EditAction::left:
      case console::EditAction::home:
      case console::EditAction::word_left:
        return Key::up;  // a key that only rings the bell
      default:
        return key;
    }
  }

  RunFrame& frame_;
  bool cursor_fixed_;
};

// On plain lines: the entry edits a copy of the screen, so that the form's
// cells stay as loaded (they give the fields' prompts), and the echo shows
// the line.
std::optional<std::string> read_plain_line(RunFrame& frame, std::string_view prompt, bool stay_on_line,
                                           console::PrintStream* copy) {
  RunKeyboard keyboard(frame, !frame.display.plain->cursor_moves());
  console::TextScreen unseen = frame.screen;
  PlainEcho echo(frame.display, unseen, prompt);
  auto line = console::read_line(unseen, keyboard, "", stay_on_line, copy, &echo);
  frame.screen.key_line_on = unseen.key_line_on;
  if (line) echo.entered();
  return line;
}

}  // namespace

std::optional<std::string> read_line(RunFrame& frame, std::string_view prompt, bool stay_on_line) {
  RunKeyboard keyboard(frame);
  console::PrintStream* copy = frame.output.redirected ? &frame.output.stream : nullptr;
  if (!frame.keyboard.redirected || !frame.output.redirected) {
    if (frame.display.plain) return read_plain_line(frame, prompt, stay_on_line, copy);
    return console::read_line(frame.screen, keyboard, prompt, stay_on_line, copy);
  }
  // Neither keys nor printed text are the console's: the echo goes
  // nowhere. The entry edits a copy of the screen; only the key line's
  // state, which outlives the entry, comes back.
  console::TextScreen unseen = frame.screen;
  auto line = console::read_line(unseen, keyboard, prompt, stay_on_line, copy);
  frame.screen.key_line_on = unseen.key_line_on;
  return line;
}

}  // namespace qevnet::runframe
