// Plain lines for a terminal that cannot show a painted form (TERM=dumb,
// --plain): every field asked with its label and hint on a line of its
// own, nothing sent but glyphs, CR, LF, BS and BEL.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/support/terminal_test.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;

// The prompts of the sample form: each field's label and the hint below it.
const std::vector<std::string> sample_prompts = {
    "Handle (the alias you go by on the boards): ",
    "Name (your real name (it stays with us)): ",
    "From (city and country): ",
    "E-mail (an address where we can reach you): ",
    "Board (your home board and its number): ",
    "Groups (groups you are in or have been in): ",
    "Skills (ANSI, ASCII, pixel art, music, code, writing ...): ",
    "Works (where we can see your work: a pack, a file, a board): ",
    "Why? (what you would bring to qEv): ",
};

// What a plain run may send: glyphs (UTF-8 here), CR, LF, BS, BEL.
std::optional<std::size_t> first_forbidden_byte(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B || byte == 0x7F || (byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\b' && byte != 0x07)) {
      return i;
    }
  }
  return std::nullopt;
}

class PlainMode : public TerminalTest {
 protected:
  // Waits until the raw output ends with `prompt`.
  bool wait_for_prompt(const std::string& prompt) {
    return wait_until([&] { return terminal().raw_output().ends_with(prompt); }, 10s);
  }
};

TEST_F(PlainMode, ADumbTerminalGetsTheNinePromptsAndNoEscapeAtAll) {
  install_sample_form();
  ProgramOptions options;
  options.term = "dumb";
  start(options);
  std::vector<std::string> answers;
  for (int field = 1; field <= field_count; ++field) {
    ASSERT_TRUE(wait_for_prompt(sample_prompts[static_cast<std::size_t>(field - 1)])) << "field " << field
                                                                                       << terminal().raw_output();
    answers.push_back("answer " + std::to_string(field));
    answer(answers.back());
  }
  ASSERT_TRUE(terminal().wait_for_exit());
  EXPECT_EQ(application_file(), records(answers));
  const std::string sent = terminal().raw_output();
  EXPECT_FALSE(first_forbidden_byte(sent)) << "at " << *first_forbidden_byte(sent) << " of\n" << sent;
  std::string expected;
  for (std::size_t i = 0; i < answers.size(); ++i) expected += sample_prompts[i] + answers[i] + "\r\n";
  EXPECT_NE(sent.find(expected), std::string::npos) << sent;
  for (const auto& row : closing_rows()) EXPECT_NE(sent.find(row), std::string::npos) << row;
  expect_terminal_restored();
}

TEST_F(PlainMode, AFieldWithNoTextBesideItIsAskedByItsNumber) {
  FormCells cells = labelled_form();
  for (int column = 1; column < field_column; ++column) cells.set(field_row(3), column, ' ', 0x1F);
  for (int column = 1; column <= base::screen_columns; ++column) cells.set(field_row(3) + 1, column, 0xCD, 0x1F);
  install_form(cells);
  ProgramOptions options;
  options.term = "dumb";
  start(options);
  for (int field = 1; field <= 2; ++field) {
    ASSERT_TRUE(wait_until([&] { return terminal().raw_output().ends_with(": "); }, 10s));
    answer("a");
  }
  EXPECT_TRUE(wait_for_prompt("\r\nAnswer 3: ")) << terminal().raw_output();
}

TEST_F(PlainMode, ABreakAtFieldFiveIsALineAndKeepsTheFirstFour) {
  install_sample_form();
  ProgramOptions options;
  options.term = "dumb";
  start(options);
  for (int field = 1; field <= 4; ++field) {
    ASSERT_TRUE(wait_for_prompt(sample_prompts[static_cast<std::size_t>(field - 1)]));
    answer(std::string("a") + std::to_string(field));
  }
  ASSERT_TRUE(wait_for_prompt(sample_prompts[4]));
  terminal().type("half");
  terminal().press({"C-c"});
  EXPECT_TRUE(wait_until(
      [&] { return terminal().raw_output().ends_with("half*Break*\r\nHit any key to return to system"); }, 10s))
      << terminal().raw_output();
  terminal().press({"x"});
  ASSERT_TRUE(terminal().wait_for_exit());
  EXPECT_EQ(application_file(), records({"a1", "a2", "a3", "a4"}));
  EXPECT_FALSE(first_forbidden_byte(terminal().raw_output()));
}

// With --plain on a terminal that can move its cursor back, the editing
// keys work on the text and the line shows what will be stored.
TEST_F(PlainMode, EditingKeysOnAPlainLine) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // tmux key names; text as "text:..."
    std::string stored;
    std::string term;
  };
  const Case cases[] = {
      {"backspace erases with BS blank BS", {"text:abcd", "BSpace", "BSpace"}, "ab", "xterm"},
      {"escape erases the whole answer", {"text:abcd", "Escape", "text:xy"}, "xy", "xterm"},
      {"left then overwrite", {"text:abcd", "Left", "Left", "text:X"}, "abXd", "xterm"},
      {"home then insert", {"text:world", "Home", "IC", "text:hello "}, "hello world", "xterm"},
      {"dumb: left rings the bell and moves nothing", {"text:abc", "Left", "text:X"}, "abcX", "dumb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    ProgramOptions options;
    options.term = c.term;
    if (c.term != "dumb") options.arguments = {"--plain"};
    options.environment = test_settings_environment();
    TmuxTerminal run(dir.path(), options);
    ASSERT_TRUE(wait_until([&] { return run.raw_output().ends_with(sample_prompts[0]); }, 10s)) << run.raw_output();
    std::string typed;  // the text on the line, while only text was typed
    for (const auto& key : c.keys) {
      if (key.starts_with("text:")) {
        run.type(key.substr(5));
        typed += key.substr(5);
        continue;
      }
      if (key != "Escape" || typed.empty()) {
        run.press({key});
        continue;
      }
      // A lone Esc is told from the start of a key's sequence by the pause
      // after it: the text before it is shown first, and nothing follows it
      // until the line is erased, however slowly the program runs.
      const std::string shown = sample_prompts[0] + typed;
      ASSERT_TRUE(run.wait_for_text(shown, 5s)) << run.screen().dump();
      run.press({key});
      ASSERT_TRUE(run.wait_for_screen([&](const ScreenGrid& grid) { return !grid.contains(shown); }, 5s))
          << run.screen().dump();
      typed.clear();
    }
    // What the terminal shows on the prompt's line is what will be stored.
    EXPECT_TRUE(run.wait_for_text(sample_prompts[0] + c.stored, 5s)) << run.screen().dump();
    run.press({"Enter"});
    for (int field = 2; field <= field_count; ++field) {
      ASSERT_TRUE(wait_until([&] { return run.raw_output().ends_with(sample_prompts[static_cast<std::size_t>(field - 1)]); }, 10s));
      run.press({"Enter"});
    }
    ASSERT_TRUE(run.wait_for_exit());
    EXPECT_TRUE(read_file(dir / "QEVNET.APP").starts_with(records({c.stored})));
    EXPECT_FALSE(first_forbidden_byte(run.raw_output()));
  }
}

// The one-minute notice on plain lines (here of a six-second idle limit,
// so halfway, three seconds after the last key): a line of its own, then
// the field's prompt again with what was typed so far, and typing goes on
// there.
TEST_F(PlainMode, TheIdleNoticeIsALineOfItsOwnAndThePromptComesBack) {
  install_sample_form();
  ProgramOptions options;
  options.term = "dumb";
  options.arguments = {"--idle=0.1"};
  start(options);
  ASSERT_TRUE(wait_for_prompt(sample_prompts[0])) << terminal().raw_output();
  terminal().type("ab");
  const std::string notice = "No key for a while: without one this session ends in 3 seconds.";
  ASSERT_TRUE(wait_until([&] { return terminal().raw_output().find(notice) != std::string::npos; }, 10s))
      << terminal().raw_output();
  ASSERT_TRUE(wait_until([&] { return terminal().raw_output().ends_with(notice + "\r\n" + sample_prompts[0] + "ab"); }))
      << terminal().raw_output();
  answer("c");
  ASSERT_TRUE(wait_for_prompt(sample_prompts[1]));
  ASSERT_TRUE(terminal().signal_program(SIGTERM));
  ASSERT_TRUE(terminal().wait_for_exit());
  EXPECT_EQ(application_file(), records({"abc"}));
  const std::string sent = terminal().raw_output();
  EXPECT_FALSE(first_forbidden_byte(sent)) << "at " << *first_forbidden_byte(sent) << " of\n" << sent;
}

// An idle limit under a minute is due again after every key; on plain lines
// its notice is said once a field, not a line for every key.
TEST_F(PlainMode, AShortIdleLimitsNoticeComesOnceAField) {
  install_sample_form();
  ProgramOptions options;
  options.term = "dumb";
  options.arguments = {"--idle=0.5"};  // thirty seconds
  start(options);
  ASSERT_TRUE(wait_for_prompt(sample_prompts[0])) << terminal().raw_output();
  for (const char* key : {"a", "b", "c"}) {
    terminal().type(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  answer("d");
  ASSERT_TRUE(wait_for_prompt(sample_prompts[1]));
  ASSERT_TRUE(terminal().signal_program(SIGTERM));
  ASSERT_TRUE(terminal().wait_for_exit());
  EXPECT_EQ(application_file(), records({"abcd"}));
  const std::string sent = terminal().raw_output();
  const std::string notice = "No key for a while";
  std::size_t count = 0;
  for (auto at = sent.find(notice); at != std::string::npos; at = sent.find(notice, at + 1)) ++count;
  EXPECT_LE(count, 2u) << "one a field at most\n" << sent;
}

}  // namespace
}  // namespace qevnet::tests
