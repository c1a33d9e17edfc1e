#pragma once
// Line entry on the run's console: the line editor fed key by key from the
// run's one wait, with the statement check and the clock looked at on every
// pass.
#include <optional>
#include <string>
#include <string_view>

#include "runframe/run_frame.h"

namespace qevnet::runframe {

// read_line at the screen's cursor, with keys from the run's keyboard; the
// entered line also goes to standard output when that is redirected.
// Nothing when the run ended during the entry.
std::optional<std::string> read_line(RunFrame& frame, std::string_view prompt, bool stay_on_line);

}  // namespace qevnet::runframe
