#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runframe/error_trap.h"
#include "runframe/fatal_report.h"
#include "runframe/message_table.h"
#include "runframe/orderly_end.h"
#include "runframe/run_frame_test_support.h"
#include "runframe/start_program.h"
#include "runframe/statement_check.h"
#include "runframe/steps.h"

namespace qevnet::runframe {
namespace {

using namespace testing;
namespace error = base::error;

TEST(MessageTable, EveryNumberHasItsTextOrUnprintable) {
  const std::pair<ErrorCode, std::string_view> tabled[] = {
      {5, "Illegal function call"}, {14, "Out of string space"}, {24, "Device timeout"},
      {25, "Device fault"}, {27, "Out of paper"}, {52, "Bad file name or number"},
      {53, "File not found"}, {54, "Bad file mode"}, {55, "File already open"},
      {57, "Device I/O error"}, {61, "Disk full"}, {62, "Input past end of file"},
      {64, "Bad file name"}, {67, "Too many files"}, {68, "Device unavailable"},
      {70, "Permission denied"}, {71, "Disk not ready"}, {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"}, {255, "Unprintable error"},
      {0x800D, "*Break*"}, {0x9800, "Requires DOS 2.10 or later"}, {0x9802, "Out of memory"},
  };
  int with_text = 0;
  for (const auto& [code, text] : tabled) {
    SCOPED_TRACE(code);
    EXPECT_EQ(error_message(code), text);
  }
  for (ErrorCode number = 1; number <= 255; ++number) {
    if (error_message(number) != "Unprintable error") ++with_text;
  }
  EXPECT_EQ(with_text, 20);  // the twenty numbers with a row of their own
  EXPECT_EQ(error_message(1), "Unprintable error");
  EXPECT_EQ(error_message(0x9801), "Unprintable error");
}

TEST(FatalReport, NumberedErrorCarriesTheWholeLocation) {
  CurrentError error{error::disk_full, 0x1000, 0x0130, 0, true, {}};
  EXPECT_EQ(fatal_report_text(error),
            "Disk full in line No line number in module QEVNET   at address 1000:0130");
  error.line = 42;
  EXPECT_EQ(fatal_report_text(error), "Disk full in line 42 of module QEVNET   at address 1000:0130");
  error = {1, 0xABCD, 0x00EF, 0, true, {}};
  EXPECT_EQ(fatal_report_text(error),
            "Unprintable error in line No line number in module QEVNET   at address ABCD:00EF");
}

TEST(FatalReport, StartUpFailureIsItsMessageAlone) {
  CurrentError error{error::requires_newer_system, 0x1000, 0, 0, false, {}};
  EXPECT_EQ(fatal_report_text(error), "Requires DOS 2.10 or later");
}

// A run with both streams redirected: what it printed, and its status.
struct RedirectedRun {
  int status = -1;
  std::string printed;
  std::string log;
};

RedirectedRun run_redirected(const Sequence& sequence, const std::string& keys = "") {
  const ScratchFile key_file(keys), printed(""), log("");
  RedirectedRun run;
  run.status = run_program(redirected_console(key_file, printed, log), ordinary_options(), sequence);
  run.printed = printed.content();
  run.log = log.content();
  return run;
}

// The text a run writes through standard output, as a step of its sequence.
void say(RunFrame& frame, std::string_view text) { write_message(frame.output, frame.screen, frame.display, text); }

TEST(EndPaths, EachEndReturnsToTheEntryPointWithStatusZeroAndSkipsWhatIsLeft) {
  struct Case {
    const char* what;
    Sequence sequence;
    std::string printed;
  };
  const Case cases[] = {
      {"normal end",
       [](RunFrame& f) {
         const std::vector<std::string_view> steps = {"ran ", "end", "after"};
         run_steps(f, main_sequence_first_step, steps, [&f](std::string_view step) {
           if (step == "end") {
             end_program(f);
           } else {
             say(f, step);
           }
         });
       },
       "ran "},
      {"error screen",
       [](RunFrame& f) {
         arm_error_trap(f.trap, [](RunFrame& g) {
           say(g, g.error.code == error::file_not_found && g.error.in_handler ? "handler 53" : "wrong");
           end_program(g);
         });
         run_guarded(f, [](RunFrame& g) {
           check_break(g, 0x30);
           base::raise_error(error::file_not_found);
         });
         if (check_break(f)) say(f, " after");
       },
       "handler 53"},
      {"fatal report from inside the handler",
       [](RunFrame& f) {
         arm_error_trap(f.trap, [](RunFrame& g) {
           check_break(g, 0x8002);
           base::raise_error(error::illegal_function_call);
         });
         run_guarded(f, [](RunFrame&) { base::raise_error(error::disk_full); });
       },
       "\r\nIllegal function call in line No line number in module QEVNET   at address 1000:8002\r\n"},
      {"fatal report without a handler",
       [](RunFrame& f) {
         check_break(f, 0x42);
         base::raise_error(error::bad_file_mode);
       },
       "\r\nBad file mode in line No line number in module QEVNET   at address 1000:0042\r\n"},
      {"start-up failure never reaches the handler",
       [](RunFrame& f) {
         arm_error_trap(f.trap, [](RunFrame& g) { say(g, "handler"); });
         route_error(f, error::out_of_memory);
       },
       "\r\nOut of memory\r\n"},
      {"an error while closing: the fatal report, then the orderly end again",
       [](RunFrame& f) {
         files::open_for_append(f.files, "/dev/full", 1);
         files::write_quoted(f.files, 1, "lost");
         check_break(f, 0x0021);
         end_program(f);
       },
       "\r\nDisk full in line No line number in module QEVNET   at address 1000:0021\r\n"},
      {"break with redirected streams: *Break* alone, no wait", [](RunFrame& f) { break_stop(f); }, "*Break*"},
      // The step that follows a hang-up still runs (an answer entered
      // before it is written); the wait for a key ends the run.
      {"hang-up: the step runs, the next wait ends, no prompt",
       [](RunFrame& f) {
         report_hang_up(f.requests);
         if (check_break(f, 7)) say(f, "went on");
         if (check_break(f)) say(f, ", and on");
       },
       "went on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = run_redirected(c.sequence);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.printed, c.printed);
  }
}

TEST(EndPaths, TheErrorScreenTellsTheOperatorTheRealCause) {
  const auto run = run_redirected([](RunFrame& f) {
    arm_error_trap(f.trap, [](RunFrame& g) { end_program(g); });
    run_guarded(f, [](RunFrame& g) {
      check_break(g, 0x0004);
      base::raise_error(error::path_file_access_error);
    });
  });
  EXPECT_EQ(run.log, "qevnet: run-time error 75 (Path/File access error) at 1000:0004\n");
}

// On a terminal a break ends with the key prompt; keys typed before the
// prompt do not answer it, and the run waits for one typed after it.
TEST(KeyPrompt, KeysTypedAheadOfThePromptDoNotAnswerIt) {
  for (const bool fatal : {false, true}) {
    SCOPED_TRACE(fatal ? "fatal report" : "break");
    const PseudoTerminal terminal;
    const ScratchFile log("");
    terminal.type("typed ahead");
    std::atomic<bool> returned{false};
    std::thread run([&] {
      run_program(terminal_console(terminal, log), ordinary_options(), [fatal](RunFrame& f) {
        console::clear_screen(f.screen);
        if (fatal) base::raise_error(error::disk_full);
        break_stop(f);
      });
      returned = true;
    });
    ASSERT_TRUE(terminal.wait_for("Hit any key to return to system"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned) << "a key typed ahead answered the prompt";
    terminal.type("k");
    run.join();
    EXPECT_TRUE(returned);
    EXPECT_NE(terminal.output().find(fatal ? "Disk full in line" : "*Break*"), std::string::npos);
  }
}

// The pause key is the keyboard side's until the very end: at the prompt
// it is consumed and answers nothing.
TEST(KeyPrompt, ThePauseKeyDoesNotAnswerIt) {
  const PseudoTerminal terminal;
  const ScratchFile log("");
  std::atomic<bool> returned{false};
  std::thread run([&] {
    run_program(terminal_console(terminal, log), ordinary_options(), [](RunFrame& f) {
      console::clear_screen(f.screen);
      break_stop(f);
    });
    returned = true;
  });
  ASSERT_TRUE(terminal.wait_for("Hit any key to return to system"));
  terminal.type("\x1b[1;5A");  // Ctrl+Up, the pause key
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(returned) << "the pause key answered the prompt";
  terminal.type("k");
  run.join();
  EXPECT_TRUE(returned);
}

// end_program clears the error, so a run that had one still ends without
// the key prompt on a terminal where a prompt would show.
TEST(OrderlyEnd, EndProgramClearsTheErrorSoNoPromptIsShown) {
  const PseudoTerminal terminal;
  const ScratchFile log("");
  CurrentError after;
  const int status = run_program(terminal_console(terminal, log), ordinary_options(), [&after](RunFrame& f) {
    console::clear_screen(f.screen);
    f.error.code = error::disk_full;
    end_program(f);
    after = f.error;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(after.code, 0);
  EXPECT_TRUE(after.in_handler);
  EXPECT_EQ(terminal.output().find("Hit any key"), std::string::npos);
}

}  // namespace
}  // namespace qevnet::runframe
