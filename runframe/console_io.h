#pragma once
// Moving the screen model to the terminal, and keys from the terminal (or
// bytes from a redirected standard input) to line entry.
#include <optional>
#include <string_view>

#include "console/line_editor.h"
#include "platform/key.h"
#include "runframe/run_frame.h"

namespace qevnet::runframe {

// Sets up the display and the key source from the redirection flags.
void open_console(RunFrame& frame);
// Sends what changed on the screen, the bells and any redirected output.
void flush_screen(RunFrame& frame);
// Gives the terminal back (cursor, colours, autowrap, termios). Idempotent.
void release_terminal(RunFrame& frame);
// After a stop or when the terminal was changed behind our back.
void reclaim_terminal(RunFrame& frame);
void redraw_after_resize(RunFrame& frame);

// Text for standard output: to the stream when it is redirected, else onto
// the screen from the cursor on.
void write_standard_output(RunFrame& frame, std::string_view text);

// Reads whatever the terminal has sent within `timeout_ms` into the decoder;
// false when nothing could be read (timeout, signal, terminal gone).
bool pump_keys(RunFrame& frame, int timeout_ms);
// The oldest key typed ahead, if any; it does not wait.
std::optional<platform::Key> take_key(RunFrame& frame);
// Shows the screen, then waits for input or a signal.
void wait_for_input(RunFrame& frame);
// Throws away every key typed ahead.
void discard_typed_ahead(RunFrame& frame);

// Line entry's view of the keyboard.
class TerminalKeyboard : public console::KeyboardPort {
 public:
  explicit TerminalKeyboard(RunFrame& frame) : frame_(frame) {}
  bool is_console() const override;
  std::optional<platform::Key> next_key() override;
  bool key_waiting() override;
  [[noreturn]] void break_stop() override;

 private:
  std::optional<platform::Key> next_console_key();
  std::optional<platform::Key> next_input_byte();
  RunFrame& frame_;
};

}  // namespace qevnet::runframe
