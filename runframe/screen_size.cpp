#include "runframe/screen_size.h"

#include <chrono>

#include "codec/terminal_queries.h"
#include "platform/signals.h"
#include "platform/wait_terms.h"

namespace qevnet::runframe {
namespace {

std::optional<platform::TerminalSize> ask_for_size(RunFrame& frame) {
  auto& keyboard = frame.keyboard;
  if (!keys_can_arrive(keyboard)) return std::nullopt;
  keyboard.decoder->expect_position_report();
  send_to_terminal(frame.display, codec::size_question, frame.requests);
  const auto until = Clock::now() + std::chrono::milliseconds(size_answer_wait_ms);
  while (!frame.requests.hang_up && !platform::end_requested() && !platform::due_now()) {
    if (const auto answer = keyboard.decoder->take_position_report()) {
      return platform::TerminalSize{answer->row, answer->column};
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    // Keys typed meanwhile stay queued for the first field.
    pump_keys(keyboard, frame.requests, static_cast<int>(left));
  }
  return std::nullopt;
}

}  // namespace

void learn_screen_size(RunFrame& frame, std::optional<int> rows_hint) {
  if (!frame.display.renderer || display_knows_its_size(frame.display)) return;
  auto size = ask_for_size(frame);
  if (!size && rows_hint && *rows_hint > 0) size = platform::TerminalSize{*rows_hint, base::screen_columns};
  if (size) tell_display_size(frame.display, *size);
}

}  // namespace qevnet::runframe
