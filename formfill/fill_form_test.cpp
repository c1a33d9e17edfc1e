#include "formfill/fill_form.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/form_image_format.h"
#include "platform/file_test_support.h"
#include "runframe/run_frame_test_support.h"
#include "runframe/start_program.h"

namespace qevnet::formfill {
namespace {

using platform::testing::read_file;
using platform::testing::ScratchDirectory;
using platform::testing::write_file;
using namespace runframe::testing;

const Settings settings{"join@qev.example", "bbs.qev.example"};

// A form of twelve fields, two to a row, with files of its own names.
FormDefinition twelve_field_form() {
  static const std::vector<FieldPosition> fields = [] {
    std::vector<FieldPosition> positions;
    for (int field = 0; field < 12; ++field) positions.push_back({3 + field / 2 * 3, field % 2 ? 45 : 5});
    return positions;
  }();
  FormDefinition form = membership_form();
  form.image_file = "TWELVE.DAT";
  form.application_file = "TWELVE.APP";
  form.fields = fields;
  return form;
}

std::string blank_image() {
  const auto header = base::encode_form_header(base::full_screen_header);
  std::string image(header.begin(), header.end());
  for (int cell = 0; cell < base::screen_cells; ++cell) image += " \x1f";
  return image;
}

struct FormRun {
  std::string printed;
  std::string log;
  runframe::RunEnd end;
};

// Runs `form` in this process with both streams redirected.
FormRun run_form(const FormDefinition& form, const std::string& keys) {
  const ScratchFile key_file(keys), printed, log;
  runframe::RunEnd end;
  const int status = runframe::run_program(
      redirected_console(key_file, printed, log), ordinary_options(),
      [&form](runframe::RunFrame& f) { fill_form(f, form, settings); },
      [&end](const runframe::RunEnd& heard) { end = heard; });
  EXPECT_EQ(status, 0);
  return {printed.content(), log.content(), end};
}

std::string records_of(const std::vector<std::string>& answers) {
  std::string file;
  for (const auto& answer : answers) file += "\"" + answer + "\"\r\n";
  return file;
}

TEST(FillForm, RunsAFormOfAnyNumberOfFieldsFromItsDefinition) {
  ScratchDirectory scratch;
  write_file("TWELVE.DAT", blank_image());
  std::vector<std::string> answers;
  std::string keys;
  for (int field = 1; field <= 12; ++field) {
    answers.push_back("answer " + std::to_string(field));
    keys += answers.back() + "\r\n";
  }
  const auto run = run_form(twelve_field_form(), keys);
  EXPECT_EQ(read_file("TWELVE.APP"), records_of(answers));
  std::string expected;
  for (const auto& answer : answers) expected += answer + "\r\n";
  expected += "\r\n Now your all done, just email qevnet.app to join@qev.example\r\n";
  EXPECT_EQ(run.printed.substr(0, expected.size()), expected);
  EXPECT_EQ(run.log, "");
}

TEST(FillForm, EveryEndOfTheMembershipFormReturnsAndKeepsWhatWasAnswered) {
  struct Case {
    const char* what;
    bool form_present;
    std::string keys;
    std::string records;
    std::string printed_end;  // how the printed stream ends
    std::string log;
    runframe::EndReason reason;
    base::ErrorCode error;
    std::size_t records_written;
  };
  const Case cases[] = {
      {"complete", true, "1\r2\r3\r4\r5\r6\r7\r8\r9\r", records_of({"1", "2", "3", "4", "5", "6", "7", "8", "9"}),
       std::string(36, ' ') + "=- ZeTuA -=" + std::string(10, ' ') + "\r\n", "", runframe::EndReason::completed, 0, 9},
      {"no form: the error screen", false, "", "",
       "Download A New Copy At Quorl Haven - Telnet://bbs.qev.example\r\n",
       "qevnet: QEVNET.DAT: cannot open: No such file or directory (run-time error 53 at 1000:0003)\n",
       runframe::EndReason::error, 53, 0},
      {"input ends in field 3", true, "a\rb\rc", records_of({"a", "b"}),
       "Download A New Copy At Quorl Haven - Telnet://bbs.qev.example\r\n",
       "qevnet: run-time error 62 (Input past end of file) at 1000:000C\n", runframe::EndReason::error, 62, 2},
      {"break in field 5", true, "a\rb\rc\rd\re\x03", records_of({"a", "b", "c", "d"}), "d\r\n*Break*", "",
       runframe::EndReason::break_key, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    if (c.form_present) write_file("QEVNET.DAT", blank_image());
    if (c.form_present) write_file("QEVNET.APP", "\"earlier\"\r\n");  // where this run's records start
    const auto run = run_form(membership_form(), c.keys);
    if (c.form_present) {
      EXPECT_EQ(read_file("QEVNET.APP"), "\"earlier\"\r\n" + c.records);
    } else {
      EXPECT_FALSE(std::filesystem::exists("QEVNET.APP")) << "created although the form is missing";
    }
    ASSERT_GE(run.printed.size(), c.printed_end.size()) << run.printed;
    EXPECT_EQ(run.printed.substr(run.printed.size() - c.printed_end.size()), c.printed_end);
    EXPECT_EQ(run.log, c.log);
    EXPECT_EQ(run.end.reason, c.reason);
    EXPECT_EQ(run.end.error, c.error);
    EXPECT_EQ(run.end.records.records_in_file, c.records_written);
    EXPECT_EQ(run.end.records.start, c.records_written > 0 ? 11 : -1);
    if (c.records_written > 0) {
      EXPECT_EQ(run.end.records.file, platform::identity_of("QEVNET.APP"));
    }
  }
}

// The operator's log says which file failed, what was being done and the
// system's reason, beside the number that the screens show. The two
// mistakes a sysop makes most: the application file's name taken by a
// directory, and a form directory the login user may not write.
TEST(FillForm, TheLogNamesTheFileTheStepAndTheSystemsReason) {
  struct Case {
    const char* what;
    bool directory_named_like_the_file;
    mode_t directory_mode;
    std::string log;
  };
  const Case cases[] = {
      {"QEVNET.APP is a directory", true, 0777,
       "qevnet: QEVNET.APP: cannot open: Is a directory (run-time error 75 at 1000:0004)\n"},
      {"the directory is not writable", false, 0555,
       "qevnet: QEVNET.APP: cannot create: Permission denied (run-time error 75 at 1000:0004)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    write_file("QEVNET.DAT", blank_image());
    if (c.directory_named_like_the_file) std::filesystem::create_directory("QEVNET.APP");
    ::chmod(".", c.directory_mode);
    // As a user for whom permissions hold; the log comes back through a pipe.
    int log_pipe[2];
    ASSERT_EQ(::pipe(log_pipe), 0);
    const int result = platform::testing::run_in_child([&] {
      ::close(log_pipe[0]);
      if (!platform::testing::become_unprivileged()) return platform::testing::child_cannot_set_up;
      const auto run = run_form(membership_form(), "");
      return ::write(log_pipe[1], run.log.data(), run.log.size()) == static_cast<ssize_t>(run.log.size()) ? 0 : 1;
    });
    ::close(log_pipe[1]);
    std::string log;
    char buffer[512];
    for (ssize_t n; (n = ::read(log_pipe[0], buffer, sizeof buffer)) > 0;) log.append(buffer, static_cast<std::size_t>(n));
    ::close(log_pipe[0]);
    ::chmod(".", 0700);
    if (result == platform::testing::child_cannot_set_up) GTEST_SKIP() << "cannot become unprivileged";
    ASSERT_EQ(result, 0);
    EXPECT_EQ(log, c.log);
  }
}

TEST(FillForm, AFormWithTooManyFieldsIsRefusedBeforeAnythingIsDone) {
  ScratchDirectory scratch;
  FormDefinition form = twelve_field_form();
  const std::vector<FieldPosition> too_many(most_fields + 1, {4, 10});
  form.fields = too_many;
  const auto run = run_form(form, "");
  EXPECT_NE(run.printed.find("Illegal function call"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("TWELVE.APP"));
}

}  // namespace
}  // namespace qevnet::formfill
