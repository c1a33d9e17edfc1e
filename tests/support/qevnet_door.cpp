#include "tests/support/qevnet_door.h"

#include <gtest/gtest.h>

#include "tests/support/terminal_test.h"
#include "tests/support/tmux_terminal.h"

namespace qevnet::tests {

BoardOptions qevnet_board(const TempDir& dir, std::vector<std::string> more_arguments) {
  BoardOptions options;
  options.door.binary = qevnet_binary();
  options.door.arguments.insert(options.door.arguments.end(), more_arguments.begin(), more_arguments.end());
  options.door.environment = program_environment();
  options.working_directory = dir.path();
  return options;
}

void answer_fields(VtermCaller& caller, const std::vector<std::string>& answers) {
  for (std::size_t field = 1; field <= answers.size(); ++field) {
    ASSERT_TRUE(caller.wait_for_cursor({field_row(static_cast<int>(field)), field_column}))
        << "field " << field << "\n" << caller.screen().dump();
    caller.type(answers[field - 1]);
    caller.press_enter();
  }
}

}  // namespace qevnet::tests
