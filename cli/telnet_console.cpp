#include "cli/telnet_console.h"


#include <array>
#include <memory>

#include "cli/door_console.h"
#include "platform/byte_io.h"
#include "platform/endpoints.h"

namespace qevnet::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Sends the link's requests and answers, and reads the caller's replies
// until it has described its terminal, the time is up, a request to end
// came or the caller hung up (which the run then finds for itself). The
// keys typed meanwhile are returned.
std::string greet(const platform::Endpoint& caller, codec::TelnetLink& link) {
  std::string typed;
  const auto until = Clock::now() + telnet_greeting_wait;
  std::array<std::uint8_t, 4096> buffer;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    const std::string replies = link.take_replies();
    if (!replies.empty()) {
      platform::WriteLimits limits;
      limits.total_ms = static_cast<int>(std::max<long long>(left, 1));
      if (platform::write_within(caller, replies, limits) != platform::WriteStatus::done) break;
    }
    if (link.caller_described() || left <= 0) break;
    std::size_t got = 0;
    if (platform::read_available(caller.fd, static_cast<int>(left), buffer.data(), buffer.size(), got) !=
        platform::ReadStatus::data) {
      break;
    }
    typed += link.receive(std::string_view(reinterpret_cast<const char*>(buffer.data()), got));
  }
  return typed;
}

}  // namespace

runframe::ConsoleOptions telnet_options(const CommandLine& command_line, std::shared_ptr<codec::TelnetLink> link,
                                        std::string typed_ahead) {
  // The terminal type stands for TERM; nothing else of the environment is
  // the caller's.
  codec::TerminalFacts facts;
  facts.term = link->terminal_type().value_or("");
  if (command_line.charset) facts.charset = charset_of(*command_line.charset);
  runframe::ConsoleOptions options = console_options(command_line, codec::choose_terminal_profile(facts));
  options.telnet = true;
  // A caller from outside, as a board's is: its Backspace is 0x7F whatever
  // its terminal type, and CR NUL is one Enter.
  options.door_caller = true;
  if (const auto size = link->take_window_size_change()) {
    options.window_size = platform::TerminalSize{size->rows, size->columns};
  }
  options.telnet_link = std::move(link);
  options.typed_ahead = std::move(typed_ahead);
  options.idle_limit = command_line.idle.value_or(door_idle_default);
  return options;
}

std::variant<ConsoleChoice, std::string> telnet_console(const CommandLine& command_line) {
  const auto endpoints = platform::standard_connection_endpoints();
  if (!endpoints) return std::string("qevnet: --telnet: standard input is not a connection (a connected stream socket)");
  auto link = std::make_shared<codec::TelnetLink>(codec::TelnetRole::service);
  std::string typed = greet(endpoints->keys, *link);
  ConsoleChoice choice{*endpoints, telnet_options(command_line, std::move(link), std::move(typed)), {}, {}};
  choice.caller.remote = true;  // a caller on a connection, never at the machine's own keyboard
  return choice;
}

}  // namespace qevnet::cli
