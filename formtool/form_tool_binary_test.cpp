// The qevnet-form binary itself, with its real standard streams: what
// reaches them byte for byte, and a standard output that takes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/version.h"
#include "formtool/form_tool_test_support.h"
#include "tests/support/process.h"

namespace qevnet::formtool {
namespace {

using namespace testing_support;

struct BinaryRun {
  int status = -1;
  std::string err;
};

// Runs the binary with standard output on `out_file` and standard error
// captured.
BinaryRun run_binary(const std::vector<std::string>& arguments, const std::string& out_file,
                     const std::string& err_file) {
  tests::ChildSpec program;
  program.argv = {QEVNET_FORM_BINARY};
  program.environment = tests::inherited_environment();
  program.argv.insert(program.argv.end(), arguments.begin(), arguments.end());
  program.stdout_file = out_file;
  program.stderr_file = err_file;
  program.new_session = false;
  const auto status = tests::wait_child(tests::spawn_child(program), std::chrono::seconds(60));
  return {status.value_or(-1), platform::testing::read_file(err_file)};
}

using FormToolBinary = FormToolTest;

TEST_F(FormToolBinary, AStandardOutputThatTakesNothingEndsInFailure) {
  for (const std::string option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const auto to_file = run_binary({option}, path("out"), path("err"));
    EXPECT_EQ(to_file.status, exit_success);
    EXPECT_EQ(to_file.err, "");
    const auto to_full = run_binary({option}, "/dev/full", path("err"));
    EXPECT_EQ(to_full.status, exit_failure);
    EXPECT_EQ(to_full.err, "qevnet-form: cannot write to standard output\n");
  }
  run_binary({"--version"}, path("out"), path("err"));
  EXPECT_EQ(contents("out"), "qevnet-form " + base::program_version() + "\n");
}

TEST_F(FormToolBinary, ANameWithEscapeSequencesReachesStandardErrorEscaped) {
  const auto run = run_binary({"build", "\x1B[31mred\x1B]0;title\x07", "\xC2\x9B" "1J"}, path("out"), path("err"));
  EXPECT_EQ(run.status, exit_failure);
  EXPECT_EQ(run.err, "qevnet-form: cannot read '\\x1B[31mred\\x1B]0;title\\x07': no such file or directory\n");
  const auto usage = run_binary({"\x1B[2J"}, path("out"), path("err"));
  EXPECT_EQ(usage.status, exit_usage);
  EXPECT_TRUE(safe_for_a_terminal(usage.err)) << usage.err;
  EXPECT_NE(usage.err.find("unknown command '\\x1B[2J'"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace qevnet::formtool
