// The command line as main reads it, and what it answers without running.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/help_texts.h"

namespace qevnet::cli {
namespace {

// Runs the parser on a writable argument vector laid out as main receives it. The program name
// goes in front because getopt_long starts reading at index 1. The arguments are taken by value
// since getopt_long wants char* and may reorder the pointers; the result holds its own strings, so
// it outlives them.
CommandLine parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "qevnet");
  std::vector<char*> argv;
  // Pointers are taken only after the insertion above, which can move the strings and would leave
  // earlier pointers dangling.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // argv ends in a null pointer that argc does not count.
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(arguments.size()), argv.data());
}

// Each case pins both the action and the exact refusal text, so a case that runs or prints a text
// also proves that no refusal was left behind.
TEST(CommandLine, ChoosesWhatToDo) {
  struct Case {
    std::vector<std::string> arguments;
    CommandAction action;
    std::string refusal;
  };
  // Short letters are read one by one: "-help" takes h, then stops at e. Idle fractions count down
  // to four digits: 0.016 minutes is 600 + 360 = 960 ms and refused, 0.017 is 600 + 420 = 1020 ms
  // and accepted. 0.00001 comes to 0 ms but has a nonzero digit, so it is refused rather than
  // taken as no limit, while 0.000 and 00 are real zeros. 99999 passes the five-digit check and
  // then exceeds a week.
  const Case cases[] = {
      {{}, CommandAction::run, ""},
      {{"--"}, CommandAction::run, ""},
      {{"--help"}, CommandAction::show_help, ""},
      {{"-h"}, CommandAction::show_help, ""},
      {{"--he"}, CommandAction::show_help, ""},  // a unique abbreviation, as getopt_long takes it
      {{"--version"}, CommandAction::show_version, ""},
      {{"-V"}, CommandAction::show_version, ""},
      {{"--version", "--help"}, CommandAction::show_help, ""},
      {{"-Vh"}, CommandAction::show_help, ""},
      {{"--help", "--help"}, CommandAction::show_help, ""},
      {{"--frob"}, CommandAction::refuse, "unknown option '--frob'"},
      {{"--frob=1"}, CommandAction::refuse, "unknown option '--frob'"},
      {{"-x"}, CommandAction::refuse, "unknown option '-x'"},
      {{"-Vx"}, CommandAction::refuse, "unknown option '-x'"},
      {{"-help"}, CommandAction::refuse, "unknown option '-e'"},
      {{"--help=yes"}, CommandAction::refuse, "option '--help' takes no value"},
      {{"--version=2"}, CommandAction::refuse, "option '--version' takes no value"},
      {{"QEVNET.DAT"}, CommandAction::refuse, "unexpected argument 'QEVNET.DAT'"},
      {{"-"}, CommandAction::refuse, "unexpected argument '-'"},
      {{""}, CommandAction::refuse, "unexpected argument ''"},
      {{"--", "--help"}, CommandAction::refuse, "unexpected argument '--help'"},
      {{"--help", "extra"}, CommandAction::refuse, "unexpected argument 'extra'"},
      {{"--plain"}, CommandAction::run, ""},
      {{"--idle", "5"}, CommandAction::run, ""},
      {{"--idle=0.5", "--door", "door32.sys"}, CommandAction::run, ""},
      {{"-d", "DOOR.SYS", "--plain"}, CommandAction::run, ""},
      {{"--idle", "five"}, CommandAction::refuse, "option --idle takes a number of minutes, not 'five'"},
      {{"--idle", "1."}, CommandAction::refuse, "option --idle takes a number of minutes, not '1.'"},
      {{"--idle", "-1"}, CommandAction::refuse, "option --idle takes a number of minutes, not '-1'"},
      {{"--idle", "99999"}, CommandAction::refuse, "option --idle takes a number of minutes, not '99999'"},
      {{"--door"}, CommandAction::refuse, "option '--door' needs a value"},
      {{"--charset=cp437"}, CommandAction::run, ""},
      {{"--charset", "utf8", "--door", "door32.sys"}, CommandAction::run, ""},
      {{"--charset=UTF-8"}, CommandAction::refuse, "option --charset takes cp437 or utf8, not 'UTF-8'"},
      {{"--charset="}, CommandAction::refuse, "option --charset takes cp437 or utf8, not ''"},
      {{"--door="}, CommandAction::refuse, "option '--door' needs a value"},
      {{"-d", ""}, CommandAction::refuse, "option '--door' needs a value"},
      {{"--door", ""}, CommandAction::refuse, "option '--door' needs a value"},
      {{"--idle=0.001"}, CommandAction::refuse,
       "option --idle takes 0 (no limit) or at least a second (0.017 minutes), not '0.001'"},
      {{"--idle=0.00001"}, CommandAction::refuse,
       "option --idle takes 0 (no limit) or at least a second (0.017 minutes), not '0.00001'"},
      {{"--idle=0.016"}, CommandAction::refuse,
       "option --idle takes 0 (no limit) or at least a second (0.017 minutes), not '0.016'"},
      {{"--idle=0.017"}, CommandAction::run, ""},
      {{"--idle=0.000"}, CommandAction::run, ""},
      {{"--idle=00"}, CommandAction::run, ""},
      {{"--telnet"}, CommandAction::run, ""},
      {{"--telnet", "--idle=10", "--charset=cp437", "--plain"}, CommandAction::run, ""},
      {{"--telnet=yes"}, CommandAction::refuse, "option '--telnet' takes no value"},
      {{"--telnet", "--door", "door32.sys"}, CommandAction::refuse, "options --door and --telnet exclude each other"},
      {{"-d", "door32.sys", "--telnet"}, CommandAction::refuse, "options --door and --telnet exclude each other"},
      {{"extra", "--help"}, CommandAction::refuse, "unexpected argument 'extra'"},
      {{"--help", "--frob"}, CommandAction::refuse, "unknown option '--frob'"},
      {{"one", "two"}, CommandAction::refuse, "unexpected argument 'one'"},
      // Nothing from the command line reaches the terminal as a control byte.
      {{"\x1B]0;owned\x07"}, CommandAction::refuse, "unexpected argument '\\x1B]0;owned\\x07'"},
      {{"--\x1B[2J"}, CommandAction::refuse, "unknown option '--\\x1B[2J'"},
      {{"-\x1B"}, CommandAction::refuse, "unknown option '-\\x1B'"},
  };
  for (const Case& c : cases) {
    // The brackets keep an empty argument visible in a failure message, and set apart "[--door][]"
    // from "[--door]".
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    const CommandLine command_line = parse(c.arguments);
    EXPECT_EQ(command_line.action, c.action);
    EXPECT_EQ(command_line.refusal, c.refusal);
  }
}

// A typo in the idle limit must stop the run before it starts, never start
// it with some other limit.
TEST(CommandLine, RefusesAnIdleLimitThatIsNotAPlainDecimalNumber) {
  // Each value breaks the plain form in one way: no whole part, a second point, a sign, a blank,
  // an exponent, a unit, or a digit outside ASCII. The empty value counts too, since a limit needs
  // at least one digit before the point.
  for (const std::string value : {"0.5x", ".5", "1.2.3", "+1", "", " 1", "1 ", "1e3", "0x10", "1,5", "5m",
                                  "\xef\xbc\x91"}) {  // a full-width digit one
    SCOPED_TRACE("[" + value + "]");
    // getopt_long finds the value in the next argument in one spelling and after the equals sign
    // in the other, so both have to reach the same check.
    for (const auto& arguments : {std::vector<std::string>{"--idle", value}, {"--idle=" + value}}) {
      const CommandLine command_line = parse(arguments);
      EXPECT_EQ(command_line.action, CommandAction::refuse);
      // Naming the option is enough here; the exact wording is pinned in ChoosesWhatToDo.
      EXPECT_NE(command_line.refusal.find("--idle"), std::string::npos) << command_line.refusal;
    }
  }
}

// Checks the values that the parser hands on, where the table above looks only at the action and
// refusal.
TEST(CommandLine, KeepsTheDoorTheIdleLimitAndPlainLines) {
  const auto parsed = parse({"--door", "nodes/1/DOOR32.SYS", "--idle", "0.05", "--plain"});
  EXPECT_EQ(parsed.door_file, "nodes/1/DOOR32.SYS");
  // The digit 5 in the second decimal place is worth 600 ms each, so 0.05 minutes gives 3000 ms.
  EXPECT_EQ(parsed.idle, std::chrono::milliseconds(3000));
  EXPECT_TRUE(parsed.plain);
  // An explicit 0 is kept as a duration of zero, which differs from the empty optional when --idle
  // is not given.
  EXPECT_EQ(parse({"--idle", "0"}).idle, std::chrono::milliseconds(0));
  EXPECT_EQ(parse({"--idle=10"}).idle, std::chrono::minutes(10));
  // Without arguments each optional stays empty and each flag false, so later code can tell a
  // choice from its absence.
  const auto plain = parse({});
  EXPECT_FALSE(plain.door_file);
  EXPECT_FALSE(plain.idle);
  EXPECT_FALSE(plain.plain);
  EXPECT_FALSE(plain.charset);
  EXPECT_FALSE(plain.telnet);
  EXPECT_TRUE(parse({"--telnet"}).telnet);
  EXPECT_EQ(parse({"--charset=cp437"}).charset, CharsetChoice::cp437);
  EXPECT_EQ(parse({"--charset", "utf8"}).charset, CharsetChoice::utf8);
}

TEST(CommandLine, ParsesAfreshEachTime) {
  // getopt keeps its place in globals; a second parse must not start where the first stopped.
  EXPECT_EQ(parse({"-V", "x"}).action, CommandAction::refuse);
  // The parse before this one moved past two arguments. If that position survived, the -h at index
  // 1 would be skipped and the action would come out as run.
  EXPECT_EQ(parse({"-h"}).action, CommandAction::show_help);
  EXPECT_EQ(parse({}).action, CommandAction::run);
}

// What a stream received, read back from its temporary file.
std::string contents(std::FILE* file) {
  // The stream was last written to, so it must be flushed and repositioned before it may be read.
  // The flush also brings out text that the code under test left in the buffer.
  std::fflush(file);
  std::rewind(file);
  std::string text;
  // c is an int so that a byte of 0xFF stays distinct from EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

// The command lines are filled in by hand, so this covers only the answering step and does not
// depend on the parser. The run action is left out because answer_without_running is not meant for
// it.
TEST(CommandLine, AnswersOnTheRightStreamWithTheRightStatus) {
  struct Case {
    const char* name;
    CommandAction action;
    const char* refusal;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"help", CommandAction::show_help, "", exit_success, usage_text(), ""},
      {"version", CommandAction::show_version, "", exit_success, version_text(), ""},
      {"refusal", CommandAction::refuse, "unknown option '-x'", exit_usage, "",
       "qevnet: unknown option '-x'\nTry 'qevnet --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Temporary files stand in for standard output and standard error, and vanish when they are
    // closed. Fresh ones for each case keep an earlier answer out of the comparison.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    CommandLine command_line;
    command_line.action = c.action;
    command_line.refusal = c.refusal;
    EXPECT_EQ(answer_without_running(command_line, out, err), c.status);
    // Both streams are compared in full, so a text sent to the wrong one fails twice: missing
    // here, unexpected there.
    EXPECT_EQ(contents(out), c.out);
    EXPECT_EQ(contents(err), c.err);
    std::fclose(out);
    std::fclose(err);
  }
}

// Covers both texts, since a script that reads the exit status must learn that the output was
// lost.
TEST(CommandLine, AHelpTextThatCannotBeWrittenIsAFailure) {
  for (const CommandAction action : {CommandAction::show_help, CommandAction::show_version}) {
    SCOPED_TRACE(static_cast<int>(action));
    // On Linux, writes to /dev/full fail as on a full disk. The stream is buffered, so fputs may
    // still succeed and the error show only at the flush, which is why the answer has to check
    // both.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_TRUE(full);
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(err);
    CommandLine command_line;
    command_line.action = action;
    EXPECT_EQ(answer_without_running(command_line, full, err), exit_output_failed);
    // The complaint goes to the other stream, which still works.
    EXPECT_EQ(contents(err), "qevnet: cannot write to standard output\n");
    std::fclose(full);
    std::fclose(err);
  }
}

}  // namespace
}  // namespace qevnet::cli
