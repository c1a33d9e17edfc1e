#include "cli/door_console.h"

#include "door/drop_file.h"
#include "platform/endpoints.h"

namespace qevnet::cli {
namespace {

platform::DoorLink link_of(door::CommType comm) {
  switch (comm) {
    case door::CommType::local: return platform::DoorLink::standard_streams;
    case door::CommType::serial: return platform::DoorLink::terminal_device;
    case door::CommType::telnet: return platform::DoorLink::socket;
  }
  return platform::DoorLink::standard_streams;
}

// The descriptor line of each kind of drop file, for the message.
int descriptor_line(const door::DoorInfo& door) { return door.kind == door::DropFileKind::door32_sys ? 2 : 1; }

std::string unusable_descriptor(const door::DoorInfo& door) {
  switch (door.comm) {
    case door::CommType::telnet:
      return "descriptor " + std::to_string(door.descriptor) + " is not an open socket";
    case door::CommType::serial:
      return "descriptor " + std::to_string(door.descriptor) + " is not an open terminal";
    case door::CommType::local: break;
  }
  return "standard input or output is closed";
}

// The console for a drop file already read.
std::variant<ConsoleChoice, std::string> console_for(const CommandLine& command_line,
                                                     const std::filesystem::path& drop_file,
                                                     const door::DoorInfo& door) {
  const auto endpoints = platform::door_endpoints(link_of(door.comm), door.descriptor);
  if (!endpoints) {
    return door::problem_message(drop_file, {descriptor_line(door), unusable_descriptor(door)});
  }
  ConsoleChoice choice{*endpoints, {}};
  auto& options = choice.options;
  // Bulletin board callers' terminals: raw code page 437, PC ANSI keys and
  // colours, whatever TERM the board left in the environment.
  options.profile = {codec::Charset::cp437, codec::ColourDepth::pc_ansi, true};
  // A board that hands its door UTF-8 callers says so.
  if (command_line.charset) options.profile.charset = charset_of(*command_line.charset);
  if (door.emulation == door::Emulation::ascii || command_line.plain) options.screen = runframe::ScreenKind::plain;
  options.telnet = door.comm == door::CommType::telnet;
  options.rows_hint = door.screen_rows;
  options.time_left = door.time_left;
  options.idle_limit = command_line.idle.value_or(door_idle_default);
  return choice;
}

}  // namespace

std::variant<ConsoleChoice, std::string> door_console(const CommandLine& command_line,
                                                      const std::filesystem::path& drop_file) {
  const auto read = door::read_drop_file(drop_file);
  if (const auto* problem = std::get_if<door::DropFileProblem>(&read)) {
    return door::problem_message(drop_file, *problem);
  }
  return console_for(command_line, drop_file, std::get<door::DoorInfo>(read));
}

}  // namespace qevnet::cli
