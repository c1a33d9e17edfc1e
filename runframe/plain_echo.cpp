#include "runframe/plain_echo.h"

namespace qevnet::runframe {

PlainEcho::PlainEcho(Display& display, const console::TextScreen& entry_screen, std::string_view prompt)
    : display_(display), entry_screen_(entry_screen), bells_(entry_screen.bells_rung), prompt_(prompt) {
  display_.plain_pending += display_.plain->begin(prompt);
  display_.plain_entry = this;
}

PlainEcho::~PlainEcho() { display_.plain_entry = nullptr; }

void PlainEcho::interrupt_with(std::string_view notice) {
  display_.plain_pending += display_.plain->end();
  write_plain(display_, std::string(notice) + "\r\n");
  display_.plain_pending += display_.plain->begin(prompt_);
  display_.plain_pending += display_.plain->update(text_, cursor_);
}

void PlainEcho::changed(const console::LineEditor& editor) {
  if (entry_screen_.bells_rung != bells_) {
    bells_ = entry_screen_.bells_rung;
    display_.plain_pending += '\a';
  }
  text_ = console::line_text(editor);
  cursor_ = editor.edit_cursor;
  display_.plain_pending += display_.plain->update(text_, cursor_);
}

void PlainEcho::entered() { display_.plain_pending += display_.plain->end(); }

}  // namespace qevnet::runframe
