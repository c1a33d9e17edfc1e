#pragma once
// qevnet as the test board's door, and its caller going through the form:
// the board that starts the real program in a test's directory, and the
// fields answered one after another as the caller's cursor reaches each.
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_board.h"
#include "tests/support/vterm_caller.h"

namespace qevnet::tests {

// A board whose door is qevnet with the tests' environment, run in `dir`,
// with `more_arguments` after the drop file's.
BoardOptions qevnet_board(const TempDir& dir, std::vector<std::string> more_arguments = {});

// Answers the first `answers.size()` fields, each once the cursor is on it
// (a test failure names the field that did not come).
void answer_fields(VtermCaller& caller, const std::vector<std::string>& answers);

}  // namespace qevnet::tests
