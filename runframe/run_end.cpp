#include "runframe/run_end.h"

namespace qevnet::runframe {

std::string_view end_reason_name(EndReason reason) {
  switch (reason) {
    case EndReason::completed: return "completed";
    case EndReason::break_key: return "break";
    case EndReason::hang_up: return "hang-up";
    case EndReason::time_left: return "time left";
    case EndReason::idle: return "idle";
    case EndReason::error: return "error";
    case EndReason::signal: return "signal";
  }
  return "?";
}

}  // namespace qevnet::runframe
