// qevnet --telnet: a telnet service with no board in front, started as a
// socket-activated service starts it (systemd-socket-activate --accept
// --inetd, which is what a socket unit with Accept=yes and inetd do), and
// called by Debian's telnet client in tmux, on a UTF-8 terminal and, through
// luit, on a PC ANSI one; and by a scripted caller, for what goes over the
// wire.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "codec/terminal_glyphs.h"
#include "tests/support/cp437_chart.h"
#include "tests/support/form_cells.h"
#include "tests/support/process.h"
#include "tests/support/socket_service.h"
#include "tests/support/terminal_test.h"
#include "tests/support/vterm_caller.h"

namespace qevnet::tests {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view size_question = "\x1b[6n";

std::vector<std::string> service_command(std::vector<std::string> more = {}) {
  std::vector<std::string> command = {qevnet_binary().string(), "--telnet"};
  command.insert(command.end(), more.begin(), more.end());
  return command;
}

// The first `rows` rows of the form as glyphs, as a terminal that takes
// `charset` shows them: a PC ANSI terminal gets the control-range glyphs as
// their printable look-alikes.
std::string form_mismatch(const ScreenGrid& grid, const FormCells& form, int rows, codec::Charset charset) {
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= base::screen_columns; ++column) {
      const std::uint8_t character = form.character(row, column);
      if (character == 0x00 || character == 0x20) continue;
      const std::uint8_t shown = charset == codec::Charset::cp437 ? codec::raw_cp437_byte(character) : character;
      if (grid.at(row, column).glyph != cp437_chart[shown]) {
        return "row " + std::to_string(row) + " column " + std::to_string(column) + ": " + grid.row_text(row);
      }
    }
  }
  return "";
}

// The real telnet client, on a UTF-8 terminal (tmux) or through luit on a
// PC ANSI one; the window size it tells is the pane's. Nine answers, each
// with a character beyond ASCII; the records hold them in code page 437.
TEST(TelnetService, ARealTelnetClientFillsTheFormOnAUtf8AndAPcAnsiTerminal) {
  struct ClientCase {
    const char* name;
    std::string term;
    bool through_luit;
    codec::Charset charset;
    int rows;
  };
  const ClientCase cases[] = {
      {"xterm-256color, UTF-8, 24 rows", "xterm-256color", false, codec::Charset::utf8, 24},
      {"ansi through luit, code page 437", "ansi", true, codec::Charset::cp437, 25},
  };
  const auto form = read_form_file(sample_form_path());
  ASSERT_TRUE(form);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    SocketService service(dir.path(), service_command(), program_environment());
    ASSERT_TRUE(service.listening()) << service.log();
    ProgramOptions client;
    client.binary = c.through_luit ? "/usr/bin/luit" : "/usr/bin/inetutils-telnet";
    if (c.through_luit) client.arguments = {"-encoding", "CP437", "/usr/bin/inetutils-telnet"};
    client.arguments.push_back("127.0.0.1");
    client.arguments.push_back(std::to_string(service.port()));
    client.term = c.term;
    client.rows = c.rows;
    TempDir pane_dir;
    TmuxTerminal terminal(pane_dir.path(), client);
    ASSERT_TRUE(terminal.wait_for_cursor({field_row(1), field_column})) << terminal.screen().dump() << service.log();
    // The client's "Trying..." lines stand until the form is painted over them.
    ASSERT_TRUE(terminal.wait_for_screen(
        [&](const ScreenGrid& grid) { return form_mismatch(grid, *form, c.rows, c.charset).empty(); }, 5s))
        << form_mismatch(terminal.screen(), *form, c.rows, c.charset);
    EXPECT_EQ(terminal.raw_output().find(size_question), std::string::npos)
        << "the client told its window size: no need to ask";
    std::vector<std::string> stored;
    for (int field = 1; field <= field_count; ++field) {
      ASSERT_TRUE(terminal.wait_for_cursor({field_row(field), field_column})) << "field " << field;
      terminal.type("J\u00f6rg " + std::to_string(field) + "x");
      terminal.press({"BSpace", "Enter"});  // the terminal's Backspace, 0x7F: the x goes
      stored.push_back("J\x94rg " + std::to_string(field));
    }
    EXPECT_TRUE(terminal.wait_for_text("Now your all done")) << terminal.screen().dump();
    ASSERT_TRUE(service.wait_for_program_end()) << service.log();
    EXPECT_NE(service.log().find("died with code 0"), std::string::npos) << service.log();
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records(stored));
    // The service's end closes the connection: the client ends too.
    EXPECT_TRUE(terminal.wait_for_exit());
  }
}

// The client tells a new window size when its window is resized: the form
// is redrawn to fit. (Grown, as a window shrunk is cut by tmux itself.)
TEST(TelnetService, AResizedClientWindowIsRedrawnToFit) {
  TempDir dir;
  std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
  SocketService service(dir.path(), service_command(), program_environment());
  ASSERT_TRUE(service.listening()) << service.log();
  ProgramOptions client;
  client.binary = "/usr/bin/inetutils-telnet";
  client.arguments = {"127.0.0.1", std::to_string(service.port())};
  client.term = "xterm-256color";
  client.rows = 12;
  TempDir pane_dir;
  TmuxTerminal terminal(pane_dir.path(), client);
  ASSERT_TRUE(terminal.wait_for_cursor({field_row(1), field_column})) << terminal.screen().dump();
  const auto form = read_form_file(sample_form_path());
  ASSERT_TRUE(form);
  ASSERT_TRUE(terminal.wait_for_screen(
      [&](const ScreenGrid& grid) { return form_mismatch(grid, *form, 12, codec::Charset::utf8).empty(); }))
      << terminal.screen().dump();
  terminal.resize(80, 25);
  EXPECT_TRUE(terminal.wait_for_screen(
      [&](const ScreenGrid& grid) { return form_mismatch(grid, *form, 25, codec::Charset::utf8).empty(); }))
      << form_mismatch(terminal.screen(), *form, 25, codec::Charset::utf8);
  EXPECT_TRUE(terminal.wait_for_cursor({field_row(1), field_column}));
  terminal.type("y");
  terminal.press({"Enter"});
  ASSERT_TRUE(terminal.wait_for_cursor({field_row(2), field_column}));
}

// What the service sends, seen by a scripted caller: the characters follow
// the terminal type (and --charset), and the cursor position question goes
// out only to a client that will not tell its window size.
TEST(TelnetService, TheCallersTerminalTypeAndWindowSizeDecideWhatIsSent) {
  struct WireCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string terminal_type;  // empty: the caller refuses to tell anything
    bool utf8;
    bool asked_for_size;
  };
  const WireCase cases[] = {
      {"a PC ANSI terminal type", {}, "ANSI", false, false},
      {"a UTF-8 terminal type", {}, "XTERM-256COLOR", true, false},
      {"--charset=utf8 over a PC ANSI type", {"--charset=utf8"}, "ANSI", true, false},
      {"a client that tells nothing", {}, "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::copy_file(sample_form_path(), dir / "QEVNET.DAT");
    SocketService service(dir.path(), service_command(c.arguments), program_environment());
    ASSERT_TRUE(service.listening()) << service.log();
    VtermCallerOptions options;
    options.agree_to_echo_and_sga = true;
    options.terminal_type = c.terminal_type;
    options.utf8 = c.utf8;
    options.rows = 24;
    VtermCaller caller(service.port(), options);
    ASSERT_TRUE(caller.wait_for_cursor({field_row(1), field_column})) << caller.screen().dump() << service.log();
    const std::string data = caller.data_received();
    EXPECT_EQ(data.find(size_question) != std::string::npos, c.asked_for_size);
    EXPECT_EQ(data.find("\u2554") != std::string::npos, c.utf8) << "the top left corner as UTF-8";
    EXPECT_EQ(data.find('\xC9') != std::string::npos, !c.utf8) << "the top left corner as code page 437";
    EXPECT_TRUE(caller.screen().contains("QEV GROUP MEMBERSHIP APPLICATION")) << caller.screen().dump();
    EXPECT_EQ(caller.scrolled_lines(), 0);
    const auto said = caller.negotiations_received();
    // WILL ECHO, WILL SGA, DO NAWS, DO TERMINAL-TYPE.
    for (const Negotiation& asked : {Negotiation{251, 1}, Negotiation{251, 3}, Negotiation{253, 31}, Negotiation{253, 24}}) {
      EXPECT_NE(std::find(said.begin(), said.end(), asked), said.end())
          << "not asked: " << asked.first << " " << asked.second;
    }
    caller.type("Ada");
    caller.press_enter();
    ASSERT_TRUE(caller.wait_for_cursor({field_row(2), field_column}));
    caller.hang_up();
    ASSERT_TRUE(service.wait_for_program_end()) << service.log();
    EXPECT_EQ(read_file(dir / "QEVNET.APP"), records({"Ada"}));
    // The operator's log (standard error, not the connection): a remote caller's run.
    EXPECT_TRUE(std::regex_search(service.log(), std::regex(R"(qevnet\[\d+\] start remote=yes\n)"))) << service.log();
    EXPECT_TRUE(std::regex_search(service.log(), std::regex(R"(qevnet\[\d+\] end reason=hang-up records=1 )")))
        << service.log();
  }
}

// The README's two set-ups, run as written there (the machine's paths put
// in for the test's own, the account and group by number): inetd's line
// and script, and the systemd service's ExecStart, WorkingDirectory,
// UMask, User and Group (no systemd runs here to read the units, so the
// activator stands in for the socket unit, as it does for inetd). A caller
// completes the form; the records, the log and the files' group and mode
// are the recipe's.
std::string readme_text() { return read_file(std::filesystem::path(QEVNET_SOURCE_DIR) / "README.md"); }

// The code block that follows `opening` (its fence line included) in the README.
std::string readme_block(const std::string& opening) {
  const std::string text = readme_text();
  const auto start = text.find(opening);
  if (start == std::string::npos) return "";
  const auto body = text.find('\n', start) + 1;
  return text.substr(body, text.find("```\n", body) - body);
}

std::string unit_setting(const std::string& unit, const std::string& name) {
  std::smatch found;
  if (!std::regex_search(unit, found, std::regex("(^|\n)" + name + "=([^\n]*)"))) return "";
  return found[2].str();
}

TEST(TelnetService, TheReadmesInetdAndSystemdSetUpsWorkAsWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as the recipe's account";
  constexpr int group_id = 61000, user_id = 61001;
  const std::string inetd_script = readme_block("```shell\n#!/bin/sh\n# inetd's telnet service");
  const std::string service = readme_block("and `/etc/systemd/system/qevnet-telnet@.service`:\n\n```ini");
  ASSERT_NE(inetd_script, "") << "the README's inetd script is gone";
  ASSERT_NE(service, "") << "the README's service unit is gone";
  EXPECT_TRUE(std::regex_search(readme_text(), std::regex("telnet +stream +tcp +nowait +apply:qevnet +/usr/local/sbin/qevnet-telnet")));
  EXPECT_EQ(unit_setting(service, "User"), "apply");
  EXPECT_EQ(unit_setting(service, "Group"), "qevnet");
  EXPECT_EQ(unit_setting(service, "StandardInput"), "socket");
  EXPECT_EQ(unit_setting(service, "StandardOutput"), "socket");
  EXPECT_NE(readme_block("`/etc/systemd/system/qevnet-telnet.socket`:\n\n```ini").find("Accept=yes"), std::string::npos);

  struct SetUp {
    const char* name;
    std::string script;
  };
  const auto ours = [](std::string text, const std::filesystem::path& root) {
    text = std::regex_replace(text, std::regex("/srv/qevnet"), (root / "srv-qevnet").string());
    text = std::regex_replace(text, std::regex("/var/log/qevnet"), (root / "var-log-qevnet").string());
    return std::regex_replace(text, std::regex("/usr/bin/qevnet"), qevnet_binary().string());
  };
  // What systemd does for the service before it runs ExecStart.
  const std::string systemd_script = "#!/bin/sh\numask " + unit_setting(service, "UMask") + "\ncd " +
                                     unit_setting(service, "WorkingDirectory") + " || exit 1\nexec " +
                                     unit_setting(service, "ExecStart") + "\n";
  const SetUp set_ups[] = {{"inetd", inetd_script}, {"systemd", systemd_script}};
  for (const auto& set_up : set_ups) {
    SCOPED_TRACE(set_up.name);
    TempDir root;
    std::filesystem::permissions(root.path(), std::filesystem::perms(0755));
    // As the README's install -d makes them.
    const auto form_dir = root / "srv-qevnet", log_dir = root / "var-log-qevnet";
    for (const auto& dir : {form_dir, log_dir}) {
      std::filesystem::create_directory(dir);
      ASSERT_EQ(::chown(dir.c_str(), 0, group_id), 0);
      ASSERT_EQ(::chmod(dir.c_str(), 02775), 0);
    }
    std::filesystem::copy_file(sample_form_path(), form_dir / "QEVNET.DAT");
    ::chmod((form_dir / "QEVNET.DAT").c_str(), 0644);
    write_file(root / "qevnet-telnet", ours(set_up.script, root.path()));
    ::chmod((root / "qevnet-telnet").c_str(), 0755);
    std::vector<std::string> command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user_id),
                                        "--regid=" + std::to_string(group_id), "--clear-groups",
                                        (root / "qevnet-telnet").string()};
    // inetd hands the connection over as standard error too.
    if (set_up.name == std::string("inetd")) command.insert(command.begin(), {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh"});
    SocketService service_run(root.path(), command, program_environment());
    ASSERT_TRUE(service_run.listening()) << service_run.log();
    VtermCallerOptions options;
    options.agree_to_echo_and_sga = true;
    options.terminal_type = "ANSI";
    VtermCaller caller(service_run.port(), options);
    std::vector<std::string> answers;
    for (int field = 1; field <= field_count; ++field) {
      ASSERT_TRUE(caller.wait_for_cursor({field_row(field), field_column})) << caller.screen().dump() << service_run.log();
      answers.push_back(std::string(set_up.name) + " " + std::to_string(field));
      caller.type(answers.back());
      caller.press_enter();
    }
    ASSERT_TRUE(service_run.wait_for_program_end()) << service_run.log();
    EXPECT_EQ(read_file(form_dir / "QEVNET.APP"), records(answers));
    for (const auto& file : {form_dir / "QEVNET.APP", log_dir / "qevnet.log"}) {
      SCOPED_TRACE(file.string());
      struct stat status {};
      ASSERT_EQ(::stat(file.c_str(), &status), 0);
      EXPECT_EQ(status.st_gid, static_cast<gid_t>(group_id)) << "the directory gives its group";
      EXPECT_EQ(status.st_mode & 0777, 0664u) << "group-writable, for the group's other accounts";
    }
    EXPECT_TRUE(std::regex_search(read_file(log_dir / "qevnet.log"), std::regex("end reason=completed records=9")))
        << read_file(log_dir / "qevnet.log");
    // The log went to the file, none of it to the caller.
    EXPECT_EQ(caller.data_received().find("qevnet["), std::string::npos);
  }
}

// Standard input that is no connection: refused before anything is drawn.
TEST(TelnetService, StandardInputThatIsNoConnectionIsRefused) {
  const auto result = run_command({qevnet_binary().string(), "--telnet"}, program_environment());
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("qevnet: --telnet: standard input is not a connection"), std::string::npos)
      << result.output;
}

}  // namespace
}  // namespace qevnet::tests
