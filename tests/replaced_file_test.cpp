// A sysop's mistakes with the application file while a caller is typing:
// the real program in a terminal, the name QEVNET.APP changed between the
// third and the fourth answer. The answers must end up where the operator's
// log (standard error) says, whole; none goes into a pipe or nowhere.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/terminal_test.h"

namespace qevnet::tests {
namespace {

class ReplacedApplicationFile : public TerminalTest {
 protected:
  // Answers all nine fields; `replace` runs while field 4 waits.
  void answer_all(const std::function<void()>& replace) {
    install_sample_form();
    write_file(dir_ / "QEVNET.APP", records({"earlier"}));
    start();
    const auto answers = answers_up_to(9);
    for (int field = 1; field <= field_count; ++field) {
      ASSERT_TRUE(wait_for_field(field));
      if (field == 4) replace();
      answer(answers[static_cast<std::size_t>(field - 1)]);
    }
    const auto status = terminal().wait_for_exit();
    ASSERT_TRUE(status) << "the run did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(screen_reads(terminal().screen(), closing_rows())) << terminal().screen().dump();
  }

  std::string in_dir(const char* name) const { return (dir_ / name).string(); }
};

TEST_F(ReplacedApplicationFile, AFifoUnderTheNameLeavesTheAnswersInTheFileTheRunOpened) {
  answer_all([&] {
    std::filesystem::rename(dir_ / "QEVNET.APP", dir_ / "QEVNET.OLD");
    ASSERT_EQ(::mkfifo(in_dir("QEVNET.APP").c_str(), 0644), 0);
  });
  EXPECT_EQ(read_file(dir_ / "QEVNET.OLD"), records({"earlier"}) + records(answers_up_to(9)));
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "QEVNET.APP"));
  EXPECT_NE(terminal().error_output().find("qevnet: " + in_dir("QEVNET.APP") +
                                           " is no longer a regular file; the answers went to " +
                                           in_dir("QEVNET.OLD") + ", the file this run opened\n"),
            std::string::npos)
      << terminal().error_output();
}

// Deleted and replaced by a link to /dev/null: no file anyone can see holds
// the answers, so the log holds them, one record per line, escaped.
TEST_F(ReplacedApplicationFile, ALinkToDevNullInPlaceOfTheDeletedFileSendsTheAnswersToTheLog) {
  answer_all([&] {
    std::filesystem::remove(dir_ / "QEVNET.APP");
    std::filesystem::create_symlink("/dev/null", dir_ / "QEVNET.APP");
  });
  std::string logged = "qevnet: " + in_dir("QEVNET.APP") +
                       " can reach no file: 9 of 9 answers follow, one record per line\n";
  for (const auto& answer : answers_up_to(9)) logged += "qevnet: \"" + answer + "\"\n";
  EXPECT_NE(terminal().error_output().find(logged), std::string::npos) << terminal().error_output();
}

// The name is looked up at the close as at the opening, without regard to
// case: the board's qevnet.app gets the answers, no second file is made.
TEST_F(ReplacedApplicationFile, GoneWhileQevnetAppExistsTheAnswersGoToQevnetApp) {
  answer_all([&] {
    std::filesystem::remove(dir_ / "QEVNET.APP");
    write_file(dir_ / "qevnet.app", records({"the board's own"}));
  });
  EXPECT_EQ(read_file(dir_ / "qevnet.app"), records({"the board's own"}) + records(answers_up_to(9)));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir_ / "QEVNET.APP")));
}

}  // namespace
}  // namespace qevnet::tests
