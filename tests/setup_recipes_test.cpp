// The README's set-up outside a board, run as it is written there: the
// form's directory (set-group-id, the group's), the login script (umask,
// directory, idle limit, log), and two accounts of the group that run the
// form in turn. And what the log says when a set-up lacks a part of it.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/form_cells.h"
#include "tests/support/process.h"
#include "tests/support/run_log_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminal_test.h"
#include "tests/support/tmux_terminal.h"

namespace qevnet::tests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The group and two accounts of it, by number: no system file is touched.
constexpr int group_id = 61000;
constexpr int first_user = 61001;
constexpr int second_user = 61002;

std::string readme() { return read_file(fs::path(QEVNET_SOURCE_DIR) / "README.md"); }

// The code block of the README that starts with `first_line`.
std::string readme_block(const std::string& first_line) {
  const std::string text = readme();
  const auto start = text.find("```sh\n" + first_line + "\n");
  if (start == std::string::npos) return "";
  const auto body = start + 6;
  return text.substr(body, text.find("```\n", body) - body);
}

// The mode that the README's `install -d` gives the form's directory.
mode_t readme_directory_mode() {
  std::smatch found;
  const std::string text = readme();
  if (!std::regex_search(text, found, std::regex(R"(install -d -o root -g qevnet -m ([0-7]{4}) /srv/qevnet)"))) {
    return 0;
  }
  return static_cast<mode_t>(std::stoi(found[1].str(), nullptr, 8));
}

// The login script with the machine's paths put in for the test's own.
std::string script_for(const fs::path& form_dir, const fs::path& log_dir) {
  std::string script = readme_block("#!/bin/sh");
  script = std::regex_replace(script, std::regex("/srv/qevnet"), form_dir.string());
  script = std::regex_replace(script, std::regex("/var/log/qevnet"), log_dir.string());
  return std::regex_replace(script, std::regex("/usr/bin/qevnet"), qevnet_binary().string());
}

// `user` logs in: the script runs as that account (no supplementary
// groups), its answers piped in; `arguments` as sshd passes a command.
int log_in(const fs::path& script, const fs::path& dir, int user, const std::string& answers,
           const std::vector<std::string>& arguments = {}) {
  write_file(dir / ("input." + std::to_string(user)), answers);
  ChildSpec program;
  program.argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(group_id),
                  "--clear-groups", "/bin/sh", script.string()};
  program.argv.insert(program.argv.end(), arguments.begin(), arguments.end());
  program.environment = program_environment();
  program.working_directory = "/";
  program.stdin_file = dir / ("input." + std::to_string(user));
  return wait_child(spawn_child(program), 20s).value_or(-1);
}

std::string nine(const std::string& who) {
  std::string keys;
  for (int field = 1; field <= field_count; ++field) keys += who + " " + std::to_string(field) + "\r";
  return keys;
}

struct Installation {
  fs::path form;
  fs::path log;
  fs::path script;
};

// The README's directories in `root`, as root makes them, with `mode`.
Installation make_set_up(const TempDir& root, mode_t mode, const std::string& script) {
  Installation set_up{root / "srv-qevnet", root / "var-log-qevnet", root / "qevnet-login"};
  fs::permissions(root.path(), fs::perms(0755));
  for (const fs::path& dir : {set_up.form, set_up.log}) {
    fs::create_directory(dir);
    EXPECT_EQ(::chown(dir.c_str(), 0, group_id), 0);
    EXPECT_EQ(::chmod(dir.c_str(), mode), 0);
  }
  fs::copy_file(sample_form_path(), set_up.form / "QEVNET.DAT");
  ::chmod((set_up.form / "QEVNET.DAT").c_str(), 0644);
  write_file(set_up.script, script);
  ::chmod(set_up.script.c_str(), 0755);
  return set_up;
}

std::string end_lines(const fs::path& log) {
  std::string ends;
  const std::string text = read_file(log);
  const std::regex end_line(R"(\S+ qevnet\[\d+\] (end .*)\n)");
  for (std::sregex_iterator it(text.begin(), text.end(), end_line), last; it != last; ++it) ends += (*it)[1].str() + "\n";
  return ends;
}

class SetUpRecipes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the accounts of the recipe";
    ASSERT_NE(readme_block("#!/bin/sh"), "") << "the README's login script is gone";
    ASSERT_NE(readme_directory_mode(), 0u) << "the README's form directory is gone";
  }
  TempDir root;
};

TEST_F(SetUpRecipes, TwoAccountsOfTheGroupFillInTheFormInTurn) {
  const Installation set_up = make_set_up(root, readme_directory_mode(), script_for(root / "srv-qevnet", root / "var-log-qevnet"));
  EXPECT_EQ(log_in(set_up.script, root.path(), first_user, nine("first")), 0);
  // sshd hands the login shell the caller's command: it runs the form all the same.
  EXPECT_EQ(log_in(set_up.script, root.path(), second_user, nine("second"), {"-c", "touch " + (root / "ran").string()}), 0);
  EXPECT_FALSE(fs::exists(root / "ran"));

  std::vector<std::string> answers;
  for (const char* who : {"first", "second"}) {
    for (int field = 1; field <= field_count; ++field) answers.push_back(std::string(who) + " " + std::to_string(field));
  }
  EXPECT_EQ(read_file(set_up.form / "QEVNET.APP"), records(answers));
  for (const fs::path& file : {set_up.form / "QEVNET.APP", set_up.log / "qevnet.log"}) {
    SCOPED_TRACE(file.string());
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, static_cast<gid_t>(group_id)) << "the directory gives its group";
    EXPECT_EQ(status.st_mode & 0777, 0664u) << "group-writable, for the next account";
  }
  const std::string ends = end_lines(set_up.log / "qevnet.log");
  EXPECT_TRUE(std::regex_match(ends, std::regex("(end reason=completed records=9 offset=[0-9]+ file=[0-9:]+\n){2}")))
      << ends;
}

// What goes wrong without a part of the recipe, as the log tells the sysop.
TEST_F(SetUpRecipes, AFormDirectoryTheAccountCannotWriteIsLoggedWithItsCause) {
  struct Case {
    const char* what;
    mode_t mode;
    bool umask;  // the script's umask 002
    std::string cause;
  };
  const Case cases[] = {
      {"a directory only root may write", 0755, true, "QEVNET.APP: cannot create: Permission denied"},
      {"no umask 002: the first account's file is 0644", readme_directory_mode(), false,
       "QEVNET.APP: cannot open: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    std::string script = script_for(dir / "srv-qevnet", dir / "var-log-qevnet");
    if (!c.umask) script = std::regex_replace(script, std::regex("umask 002\n"), "");
    const Installation set_up = make_set_up(dir, c.mode, script);
    if (c.mode == 0755) ::chmod(set_up.log.c_str(), 02777);  // only the form's directory is closed
    // A log the sysop made writable for all, so that only the application file is in the way.
    write_file(set_up.log / "qevnet.log", "");
    ::chmod((set_up.log / "qevnet.log").c_str(), 0666);
    EXPECT_EQ(log_in(set_up.script, dir.path(), first_user, nine("first")), 0);
    EXPECT_EQ(log_in(set_up.script, dir.path(), second_user, nine("second")), 0);
    const std::string ends = end_lines(set_up.log / "qevnet.log");
    EXPECT_NE(ends.find("end reason=error error=75 cause=\"" + c.cause + "\" records=0\n"), std::string::npos)
        << read_file(set_up.log / "qevnet.log");
  }
}

}  // namespace
}  // namespace qevnet::tests
