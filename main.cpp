// qevnet: reads the command line and the two settings, chooses the console,
// then hands the run of the membership form to the run frame.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <variant>

#include "cli/command_line.h"
#include "cli/console_choice.h"
#include "cli/door_console.h"
#include "cli/run_log_entries.h"
#include "cli/telnet_console.h"
#include "formfill/fill_form.h"
#include "formfill/settings.h"
#include "base/escaped_text.h"
#include "platform/endpoints.h"
#include "platform/log_file.h"
#include "platform/signals.h"
#include "runframe/fatal_report.h"
#include "runframe/start_program.h"

int main(int argc, char** argv) {
  using namespace qevnet;
  // Nothing the program opens may land on a closed standard descriptor.
  platform::fill_closed_standard_descriptors();
  // Then: --help, --version and a wrong command line draw nothing and touch no file.
  const cli::CommandLine command_line = cli::parse_command_line(argc, argv);
  if (command_line.action != cli::CommandAction::run) {
    return cli::answer_without_running(command_line, stdout, stderr);
  }
  const auto read = formfill::read_settings([](const char* name) { return std::getenv(name); });
  if (!read.settings) {
    // Refused like a start-up failure: before anything is drawn, status 0.
    std::fprintf(stderr, "qevnet: %s\n", read.refusal.c_str());
    return 0;
  }
  const formfill::Settings& settings = *read.settings;
  // --log: the operator's log is that file, whatever standard error is.
  std::optional<platform::Endpoint> log_file;
  if (command_line.log_file) {
    auto opened = platform::open_log_file(*command_line.log_file);
    if (const auto* reason = std::get_if<std::string>(&opened)) {
      std::fprintf(stderr, "qevnet: cannot open the log '%s': %s\n", base::escaped_text(*command_line.log_file).c_str(),
                   reason->c_str());
      return cli::exit_usage;
    }
    log_file = std::get<platform::Endpoint>(opened);
  }
  std::variant<cli::ConsoleChoice, std::string> chosen;
  if (command_line.door_file) {
    // A drop file that is a FIFO waits for its writer, and a telnet
    // negotiation for the caller's answers: a request to end must be able
    // to cut either wait short.
    platform::install_signal_handlers();
    chosen = cli::door_console(command_line, *command_line.door_file);
  } else if (command_line.telnet) {
    platform::install_signal_handlers();
    chosen = cli::telnet_console(command_line);
  } else {
    chosen = cli::shell_console(command_line);
  }
  // A console that cannot serve: nothing drawn, no file written.
  if (const auto* message = std::get_if<std::string>(&chosen)) {
    std::fprintf(stderr, "%s\n", message->c_str());
    if (log_file) runframe::log_line(*log_file, message->substr(message->find(' ') + 1));
    return cli::exit_usage;
  }
  cli::ConsoleChoice console = std::get<cli::ConsoleChoice>(std::move(chosen));
  if (log_file) console.endpoints.log = *log_file;
  const platform::Endpoint log = console.endpoints.log;
  const base::RunCaller caller = console.caller;
  cli::log_run_start(log, caller);
  for (const std::string& note : console.notes) runframe::log_line(log, note);
  return runframe::start_program(
      console.endpoints, console.options,
      [&settings](runframe::RunFrame& frame) { formfill::fill_form(frame, formfill::membership_form(), settings); },
      [&log, &caller](const runframe::RunEnd& end) { cli::log_run_end(log, caller, end); });
}
