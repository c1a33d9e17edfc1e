#pragma once
// The run's whole record: each part the run frame is made of, whether the
// end was asked for, and how the run ended. Only the functions that steer the run take all of it;
// the parts' own operations take just their part.
#include <functional>
#include <memory>

#include "console/text_screen.h"
#include "files/application_file.h"
#include "platform/endpoints.h"
#include "runframe/display.h"
#include "runframe/error_state.h"
#include "runframe/keyboard.h"
#include "runframe/requests.h"
#include "runframe/run_end.h"
#include "runframe/standard_output.h"
#include "runframe/time_limits.h"

namespace qevnet::runframe {

struct RunFrame {
  console::TextScreen screen;   // the one picture of the screen
  files::FileTable files;       // every open file
  CurrentError error;           // the error in progress
  ErrorTrap trap;               // the armed handler and the step that runs
  Requests requests;            // break, pause, hang-up
  Display display;              // the terminal that shows the screen
  Keyboard keyboard;            // where keys come from
  StandardOutput output;        // where printed texts go
  platform::Endpoint log;       // the operator's log (standard error)
  TimeLimits limits;            // how long the caller may stay
  std::shared_ptr<codec::TelnetLink> telnet;  // a telnet caller's protocol, for keys and screen
  RunEnd end;                   // how the run ended, for the operator's log
  bool door = false;            // a board's caller: the closing text waits for a key
  bool end_asked = false;       // the run is to end: every step left is skipped
  bool finished = false;        // the end has run
};

// A sequence of the program (the form-filling sequence); it runs once.
using Sequence = std::function<void(RunFrame&)>;

// Sends what is pending: the print stream, then the screen.
void show_console(RunFrame& frame);

}  // namespace qevnet::runframe
