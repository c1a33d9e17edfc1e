// qevnet-apps itself, run as a sysop runs it, on an application file of
// mixed runs: with the run log it gives each run its own records exactly;
// without it, groups of nine that a partial run puts out of step.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <string>
#include <vector>

#include "apps/apps_test_support.h"
#include "tests/support/process.h"

namespace qevnet::apps {
namespace {

using namespace testing;
using platform::testing::read_file;
using platform::testing::ScratchDirectory;
using platform::testing::write_file;

// What one run left behind. A status of -1 means that wait_child gave back no value; no test here
// expects it, so such a run fails its status check.
struct BinaryRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built program with both streams sent to files in the current directory, so its standard
// output is not a terminal and a table comes out uncut. A test that passes another out_file checks
// only the status and standard error.
BinaryRun run_binary(const std::vector<std::string>& arguments, const std::string& out_file = "out.txt") {
  tests::ChildSpec program;
  program.argv = {QEVNET_APPS_BINARY};
  program.environment = tests::inherited_environment();
  program.argv.insert(program.argv.end(), arguments.begin(), arguments.end());
  program.stdout_file = out_file;
  program.stderr_file = "err.txt";
  program.new_session = false;
  const auto status = tests::wait_child(tests::spawn_child(program), std::chrono::seconds(60));
  // Only out.txt is read back: /dev/full gives zero bytes without end, and reading it as a file
  // would not finish.
  return {status.value_or(-1), out_file == "out.txt" ? read_file("out.txt") : "", read_file("err.txt")};
}

// RFC 4180, strictly: CR LF after every row, quotes doubled inside quoted fields.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  // Starts with one row of one empty field, and the last field of the last row is the one being
  // filled. A comma opens a field and CR LF a row, so "a,b" and CR LF leave two rows: {a, b} and
  // an empty one.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The doubled quote has to be tried before the closing one: "a""b" in the file reads as a"b,
      // and the single quote after b ends the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // The 1 is the size of the new row: one empty field, ready for the next character.
      rows.emplace_back(1);
      ++i;
    } else {
      rows.back().back() += c;
    }
  }
  // Text that does not end in CR LF loses its last, unfinished row here, and the row counts the
  // tests assert then fail.
  rows.pop_back();  // behind the last CR LF
  return rows;
}

// The fixture's answers as UTF-8, written out by hand from the code page 437 chart.
std::string utf8_answer(const std::string& answer) {
  // Bytes 0x01, 0x02 and 0x0F are drawn as glyphs in code page 437, so they turn into three-byte
  // UTF-8 characters and not control codes. Other answers pass unchanged, so a further fixture
  // answer beyond printable ASCII needs its own line here.
  if (answer == "M\x81ller \x01\x02\x0F") return "M\xC3\xBCller \xE2\x98\xBA\xE2\x98\xBB\xE2\x98\xBC";
  return answer;
}

// In the order of the answers: label n heads CSV column 13 + n, behind the thirteen fixed columns.
const std::vector<std::string> demo_labels = {"Handle", "Name", "From", "E-mail", "Board",
                                              "Groups", "Skills", "Works", "Why?"};

// Each test gets a new object, and so a directory and fixture of its own. The members are built
// before SetUp runs, so the directory is there when the files are written.
class AppsBinary : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so no test starts without its files.
  void SetUp() override {
    const char* source = std::getenv("QEVNET_SOURCE_DIR");
    if (source == nullptr) GTEST_SKIP() << "QEVNET_SOURCE_DIR is not set (ctest sets it)";
    // The mixed case makes the program find the form image without regard to letter case, as it
    // must the application file.
    write_file("Qevnet.Dat", read_file(std::string(source) + "/demo/QEVNET.DAT"));
    // Spelt otherwise than the program names it, and read-only: only read.
    write_file("qevnet.app", fixture.file);
    ::chmod("qevnet.app", 0444);
    // Written after qevnet.app, since the log names the file by its identity, and that exists only
    // once the file does.
    write_file("run.log", fixture_log(fixture, identity_text("qevnet.app")));
  }

  // The read-only mode does not hold back a test run by root, so the bytes themselves are
  // compared.
  void expect_file_untouched() { EXPECT_EQ(read_file("qevnet.app"), fixture.file); }

  ScratchDirectory directory;
  MixedFixture fixture = mixed_fixture();
};

TEST_F(AppsBinary, TheLogSplitsTheFileByRun) {
  // No file is named, so the default QEVNET.APP has to lead to qevnet.app.
  const BinaryRun run = run_binary({"--csv", "--log", "run.log"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The whole text is compared, which also shows that no stretch was skipped and that the form
  // image was found.
  EXPECT_EQ(run.err, "qevnet-apps: 9 records the run log does not account for are grouped by nine\n");
  const auto rows = parse_csv(run.out);
  ASSERT_EQ(rows.size(), fixture.by_log.size() + 1) << run.out;
  std::vector<std::string> header = {"application", "offset", "split", "reason", "error", "cause", "records",
                                     "started", "ended", "pid", "node", "name", "handle"};
  header.insert(header.end(), demo_labels.begin(), demo_labels.end());
  EXPECT_EQ(rows[0], header);
  for (std::size_t i = 0; i < fixture.by_log.size(); ++i) {
    const auto& expected = fixture.by_log[i];
    const auto& row = rows[i + 1];
    SCOPED_TRACE("application " + std::to_string(i + 1));
    // Asserted, not just expected: the columns are indexed below, up to 13 + 8 = 21.
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(row[0], std::to_string(i + 1));
    EXPECT_EQ(row[1], std::to_string(expected.offset));
    EXPECT_EQ(row[2], expected.split);
    EXPECT_EQ(row[3], expected.reason);
    EXPECT_EQ(row[6], std::to_string(expected.answers.size()));
    // A pid of 0 in the fixture stands for none, and the column is then empty.
    EXPECT_EQ(row[9], expected.pid ? std::to_string(expected.pid) : "");
    // A partial run leaves its last columns empty: three answers fill columns 13 to 15, and 16 to
    // 21 hold nothing.
    for (std::size_t n = 0; n < 9; ++n) {
      EXPECT_EQ(row[13 + n], n < expected.answers.size() ? utf8_answer(expected.answers[n]) : "") << n;
    }
  }
  // What the log says of the runs: when, where, who, and an error's cause.
  EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 3, rows[1].begin() + 13),
            (std::vector<std::string>{"", "", "", "9", "", "", "", "", "", ""}));
  // Row 0 is the header, so rows[2] is application 2; the range covers columns 7 to 12, from
  // started to handle.
  EXPECT_EQ(std::vector<std::string>(rows[2].begin() + 7, rows[2].begin() + 13),
            (std::vector<std::string>{"2026-12-25T09:00:00Z", "2026-12-25T09:20:00Z", "101", "1", "Ada Lovelace",
                                      "countess"}));
  EXPECT_EQ(rows[5][4], "61");
  EXPECT_EQ(rows[5][5], "QEVNET.APP: disk full");
  // The log's name keeps the byte as the four characters \x81, while the same byte in an answer is
  // converted from code page 437.
  EXPECT_EQ(rows[6][11], "M\\x81ller");  // a drop file's byte that is no UTF-8
  expect_file_untouched();
}

TEST_F(AppsBinary, WithoutTheLogGroupsByNineAndSaysSo) {
  const BinaryRun run = run_binary({"--csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("no run log given (--log FILE): the records are grouped by nine"), std::string::npos)
      << run.err;
  // The partial runs put every group after them out of step.
  std::vector<std::string> all;
  // Joins the answers of all runs in file order, which is the order the program sees when no log
  // tells the runs apart.
  for (const auto& application : fixture.by_log) all.insert(all.end(), application.answers.begin(), application.answers.end());
  const auto rows = parse_csv(run.out);
  // Rounds up and adds the header: 19 answers would give (19 + 8) / 9 = 3 groups and so 4 rows.
  ASSERT_EQ(rows.size(), 1 + (all.size() + 8) / 9);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    SCOPED_TRACE("group " + std::to_string(i));
    EXPECT_EQ(rows[i][2], "nine");
    EXPECT_EQ(rows[i][3], "");
    for (std::size_t n = 0; n < 9; ++n) {
      // Row 2 starts at answer 9, whichever run wrote it; past the last answer the columns are
      // empty.
      const std::size_t at = (i - 1) * 9 + n;
      EXPECT_EQ(rows[i][13 + n], at < all.size() ? utf8_answer(all[at]) : "");
    }
  }
  expect_file_untouched();
}

TEST_F(AppsBinary, JsonLinesOneObjectPerApplication) {
  // Uses the --log=FILE spelling; the other tests give the name as a word of its own.
  const BinaryRun run = run_binary({"--json", "--log=run.log"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < run.out.size();) {
    const auto end = run.out.find('\n', at);
    // The assertion also ends the loop: npos + 1 wraps to 0, and the scan would start over.
    ASSERT_NE(end, std::string::npos) << "the last line has no line end";
    lines.push_back(run.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), fixture.by_log.size());
  const auto offset = std::to_string(fixture.by_log[4].offset);
  // An unanswered label is null, not an empty string, and the error code is a bare number. Every
  // label is present even though the run wrote only two records.
  EXPECT_EQ(lines[4],
            "{\"application\":5,\"offset\":" + offset +
                ",\"split\":\"log\",\"reason\":\"error\",\"error\":61,\"cause\":\"QEVNET.APP: disk full\","
                "\"records\":2,\"started\":\"2026-12-25T09:13:00Z\",\"ended\":\"2026-12-25T09:23:00Z\",\"pid\":105,"
                "\"node\":null,\"name\":null,\"handle\":null,\"answers\":{\"Handle\":\"full 1\",\"Name\":\"full 2\","
                "\"From\":null,\"E-mail\":null,\"Board\":null,\"Groups\":null,\"Skills\":null,\"Works\":null,"
                "\"Why?\":null}}");
  // The quote needs a backslash in JSON, the comma nothing.
  EXPECT_NE(lines[5].find("\"Handle\":\"quote \\\" inside\",\"Name\":\"comma, inside\",\"From\":\"" +
                          utf8_answer("M\x81ller \x01\x02\x0F") + "\""),
            std::string::npos)
      << lines[5];
  expect_file_untouched();
}

TEST_F(AppsBinary, TheTableNamesEachRunAndItsAnswers) {
  const BinaryRun run = run_binary({"--log", "run.log"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Not a terminal: nothing is cut.
  EXPECT_NE(run.out.find("  Board   " + std::string(255, 'x') + "\n"), std::string::npos) << run.out;
  // C2 B7 is the middle dot in UTF-8. The labels are padded to the longest, six characters, plus
  // two spaces: two follow Handle, three follow Board above.
  EXPECT_NE(run.out.find("Application 2 \xC2\xB7 completed \xC2\xB7 2026-12-25T09:20:00Z \xC2\xB7 node 1 \xC2\xB7 "
                         "Ada Lovelace (countess) \xC2\xB7 byte " + std::to_string(fixture.by_log[1].offset) + "\n"
                         "  Handle  ada 1\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Application 3 \xC2\xB7 hang-up, 3 of 9 answers"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Application 1 \xC2\xB7 grouped by nine \xC2\xB7 byte 0\n"), std::string::npos) << run.out;
  for (const char c : run.out) {
    // Where char is signed, the UTF-8 bytes from 0x80 up are negative and would count as control
    // bytes without this cast.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || c == '\n') << "control byte " << int(byte);
  }
}

TEST_F(AppsBinary, WithoutAFormTheAnswersAreNumbered) {
  ::unlink("Qevnet.Dat");
  // This spelling is neither the default nor the one on disk, and the message below must repeat it
  // as given.
  const BinaryRun run = run_binary({"--csv", "qevnet.APP"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("no form image beside 'qevnet.APP' (File not found): the answers are numbered"),
            std::string::npos)
      << run.err;
  const auto rows = parse_csv(run.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 13, rows[0].end()),
            (std::vector<std::string>{"Answer 1", "Answer 2", "Answer 3", "Answer 4", "Answer 5", "Answer 6",
                                      "Answer 7", "Answer 8", "Answer 9"}));
}

TEST_F(AppsBinary, WrongCommandLinesAndMissingFiles) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string first_line;
  };
  // Status 2 is a command line refused before a file is opened, 1 a file that could not be read.
  // The escape sequence must come back as visible text, or the message would act on the terminal.
  const Case cases[] = {
      {{"--csv", "--json"}, 2, "qevnet-apps: --csv and --json exclude each other"},
      {{"--log"}, 2, "qevnet-apps: --log needs a file name"},
      {{"--colour"}, 2, "qevnet-apps: unknown option '--colour'"},
      {{"a", "\x1B[2J"}, 2, "qevnet-apps: one application file at most, not '\\x1B[2J' as well"},
      {{"--help", "--bogus"}, 2, "qevnet-apps: unknown option '--bogus'"},
      {{"missing.app"}, 1, "qevnet-apps: cannot read 'missing.app': no such file or directory"},
      {{"--log", "missing.log"}, 1, "qevnet-apps: cannot read 'missing.log': no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_line);
    const BinaryRun run = run_binary(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    // Only the first line counts, as a usage error is followed by a hint to try --help.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_line);
  }
  // A listing that standard output does not take is a failure, and said.
  const BinaryRun full = run_binary({"--csv"}, "/dev/full");
  // Writes to /dev/full fail as on a full disk, which may show only when the buffer is flushed.
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("qevnet-apps: cannot write to standard output\n"), std::string::npos) << full.err;
  const BinaryRun help = run_binary({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(help.out.rfind("Usage: qevnet-apps [--csv | --json] [--log FILE]", 0), 0u) << help.out;
}

}  // namespace
}  // namespace qevnet::apps
