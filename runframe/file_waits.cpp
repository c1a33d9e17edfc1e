#include "runframe/file_waits.h"

#include "runframe/fatal_report.h"
#include "platform/wait_terms.h"

namespace qevnet::runframe {
namespace {

// On the bottom row, in the colours of printed text; the cursor stays.
void show_saving_notice(RunFrame& frame) {
  auto& screen = frame.screen;
  if (!screen.screen_touched) return;
  console::write_screen_row(screen, base::screen_rows, saving_notice, base::plain_attribute);
  show_console(frame);
}

}  // namespace

void hear_lock_waits(RunFrame& frame) {
  frame.files.lock_waiting.about_to_block = [&frame] { show_console(frame); };
  platform::wait_terms().before_block = [&frame] { show_console(frame); };
  frame.files.lock_waiting.waiting_long = [&frame] { show_saving_notice(frame); };
  frame.files.lock_waiting.note = [&frame](std::string_view text) { log_line(frame.log, text); };
}

}  // namespace qevnet::runframe
