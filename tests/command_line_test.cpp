// The command line of the real binary: --help, --version, an unknown option
// and a stray argument each answer with the right status on the right
// stream, draw nothing and create no file where they run.
#include <chrono>
#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/form_cells.h"
#include "tests/support/process.h"
#include "tests/support/terminal_test.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs qevnet with `arguments` in `directory`, without a terminal, its
// standard streams on files kept outside that directory.
Outcome run_qevnet(const std::vector<std::string>& arguments, const std::filesystem::path& directory) {
  const TempDir streams;
  ChildSpec program;
  program.argv = {qevnet_binary().string()};
  program.argv.insert(program.argv.end(), arguments.begin(), arguments.end());
  program.environment = program_environment();
  program.working_directory = directory;
  program.stdout_file = streams / "out";
  program.stderr_file = streams / "err";
  const auto status = wait_child(spawn_child(program), 30s);
  return {status.value_or(-1), read_file(streams / "out"), read_file(streams / "err")};
}

std::set<std::string> names_in(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

const std::regex version_line(R"(qevnet [0-9]+\.[0-9]+( \(commit [0-9a-f]{12}(-modified)?\))?\n)");

void expect_help(const Outcome& outcome) {
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out.rfind("Usage: qevnet [OPTION]\n", 0), 0u) << outcome.out;
  EXPECT_NE(outcome.out.find("man qevnet"), std::string::npos);
  EXPECT_EQ(outcome.err, "");
}

void expect_version(const Outcome& outcome) {
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(std::regex_match(outcome.out, version_line)) << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

void expect_usage_error(const Outcome& outcome, const std::string& message) {
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "qevnet: " + message + "\nTry 'qevnet --help'.\n");
}

struct OptionCase {
  std::vector<std::string> arguments;
  void (*check)(const Outcome&);
  std::string message;  // for usage errors
};

const std::vector<OptionCase>& option_cases() {
  static const std::vector<OptionCase> cases = {
      {{"--help"}, expect_help, ""},
      {{"-h"}, expect_help, ""},
      {{"--version"}, expect_version, ""},
      {{"-V"}, expect_version, ""},
      {{"--frob"}, nullptr, "unknown option '--frob'"},
      {{"-x"}, nullptr, "unknown option '-x'"},
      {{"--help=1"}, nullptr, "option '--help' takes no value"},
      {{"QEVNET.DAT"}, nullptr, "unexpected argument 'QEVNET.DAT'"},
      {{"--help", "extra"}, nullptr, "unexpected argument 'extra'"},
      {{"--", "-h"}, nullptr, "unexpected argument '-h'"},
      {{"\x1B[2J"}, nullptr, "unexpected argument '\\x1B[2J'"},
      {{"--door="}, nullptr, "option '--door' needs a value"},
      {{"--idle=0.001"}, nullptr,
       "option --idle takes 0 (no limit) or at least a second (0.017 minutes), not '0.001'"},
      {{"--idle=0.00001", "--door", "DOOR32.SYS"}, nullptr,
       "option --idle takes 0 (no limit) or at least a second (0.017 minutes), not '0.00001'"},
  };
  return cases;
}

void check(const OptionCase& c, const Outcome& outcome) {
  if (c.check) {
    c.check(outcome);
  } else {
    expect_usage_error(outcome, c.message);
  }
}

std::string shown(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& argument : arguments) text += " [" + argument + "]";
  return text;
}

TEST(QevnetOptions, EachAnswersAndTouchesNoFile) {
  for (const bool with_form : {true, false}) {
    for (const OptionCase& c : option_cases()) {
      SCOPED_TRACE(shown(c.arguments) + (with_form ? " with the form" : " in an empty directory"));
      const TempDir dir;
      if (with_form) std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
      const std::string form_before = read_file(dir / "QEVNET.DAT");
      check(c, run_qevnet(c.arguments, dir.path()));
      EXPECT_EQ(names_in(dir.path()), with_form ? std::set<std::string>{"QEVNET.DAT"} : std::set<std::string>{});
      EXPECT_EQ(read_file(dir / "QEVNET.DAT"), form_before);
    }
  }
}

// The yardstick for the test above: without arguments the program runs as
// ever (here with no keys to read: the error screen, and the application
// file is there), and ends with status 0.
TEST(QevnetOptions, WithoutArgumentsTheProgramRuns) {
  const TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  const Outcome outcome = run_qevnet({}, dir.path());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.out.find("QEVNET.DAT MISSING"), std::string::npos) << outcome.out;
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"QEVNET.APP", "QEVNET.DAT"}));
}

// In a terminal: the answer is printed where the shell left the cursor, and
// the terminal is left exactly as it was (no clear, no form, no mode change).
struct TerminalCase {
  const char* argument;
  int status;
  const char* first_row;   // what row 1 of the pane starts with; "": the pane stays blank
  const char* error_output;
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.argument; }

class QevnetOptionsOnATerminal : public TerminalTest, public testing::WithParamInterface<TerminalCase> {};

TEST_P(QevnetOptionsOnATerminal, AnswersDrawNothing) {
  const TerminalCase& c = GetParam();
  install_sample_form();
  ProgramOptions options;
  options.arguments = {c.argument};
  TmuxTerminal& pane = start(options);
  const auto status = pane.wait_for_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, c.status);
  const ScreenGrid grid = pane.screen();
  if (*c.first_row == '\0') {
    for (int row = 1; row <= grid.rows(); ++row) EXPECT_EQ(grid.row_trimmed(row), "") << "row " << row;
  } else {
    EXPECT_TRUE(grid.row_text(1).starts_with(c.first_row)) << grid.dump();
  }
  EXPECT_EQ(pane.stty_after(), pane.stty_before());
  EXPECT_EQ(pane.display("#{alternate_on}"), "0");
  EXPECT_EQ(pane.error_output(), c.error_output);
  EXPECT_FALSE(application_file_exists());
}

INSTANTIATE_TEST_SUITE_P(
    Each, QevnetOptionsOnATerminal,
    testing::Values(TerminalCase{"--version", 0, "qevnet ", ""},
                    TerminalCase{"--help", 0, "Usage: qevnet [OPTION]", ""},
                    TerminalCase{"--frob", 2, "", "qevnet: unknown option '--frob'\nTry 'qevnet --help'.\n"}),
    [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.argument + 2); });

}  // namespace
}  // namespace qevnet::tests
