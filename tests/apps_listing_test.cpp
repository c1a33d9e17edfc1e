// qevnet-apps in a real terminal: the table of applications as a person
// sees it, every line cut to the terminal's width, the answers' code page
// 437 glyphs shown as glyphs.
#include "tests/support/terminal_test.h"

namespace qevnet::tests {
namespace {

using AppsListing = TerminalTest;

TEST_F(AppsListing, TheTableFitsTheTerminal) {
  install_sample_form();
  std::vector<std::string> answers = answers_up_to(9);
  answers[1] = "A name far longer than the forty columns of this terminal";
  answers[2] = "M\x81ller \x01\x1B[2J";  // code page 437: an umlaut, a smiley and an escape's glyph
  write_file(dir_ / "QEVNET.APP", records(answers) + records({"half", "run"}));
  ProgramOptions options;
  options.binary = QEVNET_APPS_BINARY;
  options.columns = 40;
  start(options);
  ASSERT_TRUE(terminal().wait_for_exit());
  const ScreenGrid screen = terminal().screen();
  const std::vector<std::string> expected = {
      "'QEVNET.APP': 2 applications, 11 records",
      "",
      "Application 1 \xC2\xB7 grouped by nine \xC2\xB7 byte 0",
      "  Handle  answer 1",
      "  Name    A name far longer than the fo\xE2\x80\xA6",
      "  From    M\xC3\xBCller \xE2\x98\xBA\xE2\x86\x90[2J",
      "  E-mail  answer 4",
      "  Board   answer 5",
      "  Groups  answer 6",
      "  Skills  answer 7",
      "  Works   answer 8",
      "  Why?    answer 9",
      "",
      "Application 2 \xC2\xB7 grouped by nine, 2 of 9\xE2\x80\xA6",
      "  Handle  half",
      "  Name    run",
  };
  for (std::size_t row = 0; row < expected.size(); ++row) {
    std::string shown = screen.row_text(static_cast<int>(row + 1));
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, expected[row]) << "row " << row + 1;
  }
  EXPECT_NE(terminal().error_output().find("grouped by nine"), std::string::npos) << terminal().error_output();
  EXPECT_EQ(application_file(), records(answers) + records({"half", "run"}));
}

}  // namespace
}  // namespace qevnet::tests
