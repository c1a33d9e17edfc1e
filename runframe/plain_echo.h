#pragma once
// Line entry on a plain display: the prompt, the line as the editor
// changes it (characters as typed, BS blank BS for what is erased, the
// cursor moved back with BS where the terminal can), the bell, and CR LF
// when Enter ends it.
#include <string>
#include <string_view>
#include <utility>

#include "console/line_editor.h"
#include "runframe/display.h"

namespace qevnet::runframe {

class PlainEcho : public console::EntryEcho {
 public:
  // `entry_screen` is the screen the entry edits, for its bells.
  PlainEcho(Display& display, const console::TextScreen& entry_screen, std::string_view prompt);
  ~PlainEcho() override;
  PlainEcho(const PlainEcho&) = delete;
  PlainEcho& operator=(const PlainEcho&) = delete;
  void changed(const console::LineEditor& editor) override;
  void entered();
  // A notice in the middle of the entry: a line of its own, then the
  // prompt again with what was typed so far.
  void interrupt_with(std::string_view notice);
  // True the first time it is asked during this entry.
  bool first_idle_notice() { return !std::exchange(idle_noticed_, true); }

 private:
  Display& display_;
  const console::TextScreen& entry_screen_;
  unsigned bells_ = 0;
  std::string prompt_;
  std::string text_;  // the line as last shown
  int cursor_ = 0;
  bool idle_noticed_ = false;
};

}  // namespace qevnet::runframe
