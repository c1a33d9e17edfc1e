// qevnet: reads the command line and the two settings, chooses the console,
// then hands the run of the membership form to the run frame.
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "cli/command_line.h"
#include "cli/console_choice.h"
#include "cli/door_console.h"
#include "formfill/fill_form.h"
#include "formfill/settings.h"
#include "platform/endpoints.h"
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
  cli::ConsoleChoice console;
  if (command_line.door_file) {
    // A drop file that cannot be used: nothing drawn, no file written.
    auto door = cli::door_console(command_line, *command_line.door_file);
    if (const auto* message = std::get_if<std::string>(&door)) {
      std::fprintf(stderr, "%s\n", message->c_str());
      return cli::exit_usage;
    }
    console = std::get<cli::ConsoleChoice>(std::move(door));
    for (const std::string& note : console.notes) runframe::log_line(console.endpoints.log, note);
  } else {
    console = cli::shell_console(command_line);
  }
  return runframe::start_program(console.endpoints, console.options, [&settings](runframe::RunFrame& frame) {
    formfill::fill_form(frame, formfill::membership_form(), settings);
  });
}
