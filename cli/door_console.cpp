#include "cli/door_console.h"

#include "base/escaped_text.h"
#include "door/drop_file.h"
#include "platform/endpoints.h"

namespace qevnet::cli {
namespace {

using platform::DescriptorCheck;

// Only DOOR32.SYS names a descriptor, on line 2.
constexpr int descriptor_line = 2;

std::string descriptor_named(const door::DoorInfo& door) { return "descriptor " + std::to_string(door.descriptor); }

// Why the descriptor that line 2 names cannot serve as `wanted`.
std::string unusable(const door::DoorInfo& door, DescriptorCheck found, DescriptorCheck wanted) {
  const std::string descriptor = descriptor_named(door);
  switch (found) {
    case DescriptorCheck::not_open:
      if (door.descriptor < 0) return "no descriptor is named";
      return descriptor + " is not open (the board must let the door inherit it: not close-on-exec)";
    case DescriptorCheck::listening_socket: return descriptor + " is a listening socket, not a caller's connection";
    case DescriptorCheck::datagram_socket: return descriptor + " is a datagram socket, not a caller's connection";
    case DescriptorCheck::unconnected_socket: return descriptor + " is a socket that is not connected";
    case DescriptorCheck::connection:
    case DescriptorCheck::terminal:
    case DescriptorCheck::other: break;
  }
  return descriptor + (wanted == DescriptorCheck::connection ? " is not a socket" : " is not a terminal");
}

struct Link {
  platform::DoorLink link = platform::DoorLink::standard_streams;
  bool telnet = false;
  std::string note;     // for the operator's log: why the caller is where it is
  std::string refusal;  // the line 2 problem when nothing can serve
  std::optional<DescriptorCheck> found{};  // what the descriptor was found to be, if it was looked at
};

// Where the caller is. A board that names no usable descriptor but runs
// the door on a terminal all the same has its caller there; and a board
// that says "local" but hands over a connected socket while standard input
// is no terminal has its caller on that socket.
Link link_for(const door::DoorInfo& door, std::string_view shown_path) {
  const std::string line_2 = std::string(shown_path) + " line 2: ";
  if (door.kind != door::DropFileKind::door32_sys) return {};
  if (door.comm == door::CommType::local) {
    if (door.descriptor >= 0 && !platform::standard_input_is_a_terminal() &&
        platform::check_descriptor(door.descriptor) == DescriptorCheck::connection) {
      return {platform::DoorLink::socket, true,
              line_2 + descriptor_named(door) +
                  " is a connected socket and standard input is not a terminal: the caller is served on that "
                  "socket, although line 1 says comm type 0 (local)",
              "", DescriptorCheck::connection};
    }
    return {};
  }
  const bool telnet = door.comm == door::CommType::telnet;
  const DescriptorCheck wanted = telnet ? DescriptorCheck::connection : DescriptorCheck::terminal;
  const DescriptorCheck found = platform::check_descriptor(door.descriptor);
  if (found == wanted) {
    return {telnet ? platform::DoorLink::socket : platform::DoorLink::terminal_device, telnet, "", "", found};
  }
  const std::string why = unusable(door, found, wanted);
  if (found != DescriptorCheck::not_open) return {platform::DoorLink::standard_streams, false, "", why};
  if (platform::standard_input_is_a_terminal()) {
    return {platform::DoorLink::standard_streams, false,
            line_2 + why + "; the caller is served on standard input and output, a terminal", ""};
  }
  return {platform::DoorLink::standard_streams, false, "",
          why + ", and standard input is no terminal to serve the caller on instead"};
}

// The console for a drop file already read.
std::variant<ConsoleChoice, std::string> console_for(const CommandLine& command_line, const std::string& drop_file,
                                                     const door::DoorInfo& door) {
  const std::string shown_path = base::escaped_text(drop_file);
  const Link link = link_for(door, shown_path);
  if (!link.refusal.empty()) return door::problem_message(drop_file, {descriptor_line, link.refusal});
  const auto endpoints = platform::door_endpoints(link.link, door.descriptor, link.found);
  if (!endpoints) return door::problem_message(drop_file, {0, "cannot be used: standard input or output is closed"});
  ConsoleChoice choice{*endpoints, {}, {}, {}};
  if (!link.note.empty()) choice.notes.push_back(link.note);
  // Node 0 and empty names are what a drop file that does not say leaves.
  if (door.node != 0) choice.caller.node = door.node;
  if (!door.real_name.empty()) choice.caller.name = door.real_name;
  if (!door.handle.empty()) choice.caller.handle = door.handle;
  // A caller on a socket is never at the board's own keyboard.
  choice.caller.remote = door.remote || link.link == platform::DoorLink::socket;
  auto& options = choice.options;
  // Bulletin board callers' terminals: raw code page 437, PC ANSI keys and
  // colours, whatever TERM the board left in the environment.
  // A board that hands its door UTF-8 callers says so (--charset); one that
  // converts the door's code page 437 for a UTF-8 caller passes that
  // caller's keys on unconverted, and a code page 437 caller practically
  // never types the byte pairs of a UTF-8 character.
  codec::TerminalFacts facts = terminal_facts(command_line);
  facts.door = true;
  options.profile = codec::choose_terminal_profile(facts);
  options.utf8_keys_too = !command_line.charset;
  options.door_caller = true;
  options.board_door = true;
  if (door.emulation == door::Emulation::ascii || command_line.plain) options.screen = runframe::ScreenKind::plain;
  options.telnet = link.telnet;
  options.rows_hint = door.screen_rows;
  options.time_left = door.time_left;
  options.idle_limit = command_line.idle.value_or(door_idle_default);
  return choice;
}

}  // namespace

std::variant<ConsoleChoice, std::string> door_console(const CommandLine& command_line, const std::string& drop_file) {
  const auto read = door::read_drop_file(drop_file);
  if (const auto* problem = std::get_if<door::DropFileProblem>(&read)) {
    return door::problem_message(drop_file, *problem);
  }
  return console_for(command_line, drop_file, std::get<door::DoorInfo>(read));
}

}  // namespace qevnet::cli
