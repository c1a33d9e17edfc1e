#include "cli/command_line.h"

#include <getopt.h>

#include <optional>
#include <string_view>
#include <vector>

#include "base/escaped_text.h"
#include "cli/help_texts.h"
#include "cli/option_table.h"

namespace qevnet::cli {
namespace {

// getopt_long's code for an option: its short letter, or for one that has
// none a value above every letter.
int option_code(const OptionSpec& option, std::size_t row) {
  return option.short_name ? static_cast<unsigned char>(option.short_name) : 256 + static_cast<int>(row);
}

const OptionSpec* option_with_code(int code) {
  const auto table = option_table();
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (option_code(table[row], row) == code) return &table[row];
  }
  return nullptr;
}

// "-" returns stray arguments in place (code 1), whatever POSIXLY_CORRECT
// says; ":" reports a missing value apart from an unknown option.
std::string short_options() {
  std::string letters = "-:";
  for (const OptionSpec& option : option_table()) {
    if (!option.short_name) continue;
    letters += option.short_name;
    if (option.argument == OptionArgument::required) letters += ':';
  }
  return letters;
}

std::vector<option> long_options() {
  std::vector<option> options;
  const auto table = option_table();
  for (std::size_t row = 0; row < table.size(); ++row) {
    options.push_back({table[row].long_name,
                       table[row].argument == OptionArgument::required ? required_argument : no_argument,
                       nullptr, option_code(table[row], row)});
  }
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// "unknown option '--frob'": what is wrong, the argument as the user gave it
// (escaped), and what follows.
std::string refusal_naming(std::string_view before, std::string_view argument, std::string_view after = {}) {
  std::string message(before);
  message += '\'';
  message += base::escaped_text(argument);
  message += '\'';
  message += after;
  return message;
}

std::string long_form(const OptionSpec& option) { return std::string("--") + option.long_name; }

// Minutes, 0 to a week, with a decimal fraction if need be ("0.5"), as a
// duration.
std::optional<std::chrono::milliseconds> minutes_in(std::string_view text) {
  const auto point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (whole.empty() || whole.size() > 5 || !digits(whole) || !digits(fraction) ||
      (point != std::string_view::npos && fraction.empty())) {
    return std::nullopt;
  }
  long long milliseconds = 0;
  for (const char c : whole) milliseconds = milliseconds * 10 + (c - '0');
  milliseconds *= 60'000;
  long long scale = 6'000;  // a tenth of a minute
  for (const char c : fraction.substr(0, 4)) {
    milliseconds += (c - '0') * scale;
    scale /= 10;
  }
  if (milliseconds > 7LL * 24 * 60 * 60'000) return std::nullopt;
  return std::chrono::milliseconds(milliseconds);
}

// A limit so short that no caller could answer in time, or one whose digits
// lie below what is counted and would read as 0, "no limit".
bool below_a_second(std::chrono::milliseconds idle, std::string_view text) {
  const bool zero_written = text.find_first_of("123456789") == std::string_view::npos;
  return !zero_written && idle < std::chrono::seconds(1);
}

std::string short_form(int code) { return {'-', static_cast<char>(code)}; }

// The message for getopt_long's '?': an unknown option, or a long option
// given a value it does not take (getopt then names the option's code).
std::string unknown_option_message(int argc, char* argv[]) {
  if (const OptionSpec* option = option_with_code(optopt)) {
    return refusal_naming("option ", long_form(*option), " takes no value");
  }
  if (optopt != 0) return refusal_naming("unknown option ", short_form(optopt));
  // A long option: getopt has already stepped past the argument.
  const std::string_view argument = optind > 0 && optind <= argc ? argv[optind - 1] : "";
  return refusal_naming("unknown option ", argument.substr(0, argument.find('=')));
}

std::optional<CharsetChoice> charset_named(std::string_view name) {
  if (name == "cp437") return CharsetChoice::cp437;
  if (name == "utf8") return CharsetChoice::utf8;
  return std::nullopt;
}

}  // namespace

CommandLine parse_command_line(int argc, char* argv[]) {
  const std::string letters = short_options();
  const std::vector<option> longs = long_options();
  std::optional<std::string> refusal;
  bool help = false;
  bool version = false;
  CommandLine parsed;

  opterr = 0;  // the messages are ours
  optind = 0;  // start afresh, also when called more than once
  for (;;) {
    const int code = getopt_long(argc, argv, letters.c_str(), longs.data(), nullptr);
    if (code == -1) break;
    if (refusal) continue;  // the first mistake is the one reported
    if (code == 1) {
      refusal = refusal_naming("unexpected argument ", optarg);
    } else if (code == '?') {
      refusal = unknown_option_message(argc, argv);
    } else if (code == ':') {
      const OptionSpec* option = option_with_code(optopt);
      refusal = refusal_naming("option ", option ? long_form(*option) : short_form(optopt), " needs a value");
    } else if (const OptionSpec* option = option_with_code(code)) {
      switch (option->id) {
        case OptionId::help: help = true; break;
        case OptionId::version: version = true; break;
        case OptionId::door:
          // An empty name would only fail later, in a message that names nothing.
          if (*optarg == '\0') refusal = refusal_naming("option ", long_form(*option), " needs a value");
          parsed.door_file = optarg;
          break;
        case OptionId::telnet: parsed.telnet = true; break;
        case OptionId::plain: parsed.plain = true; break;
        case OptionId::idle:
          parsed.idle = minutes_in(optarg);
          if (!parsed.idle) {
            refusal = refusal_naming("option --idle takes a number of minutes, not ", optarg);
          } else if (below_a_second(*parsed.idle, optarg)) {
            refusal = refusal_naming("option --idle takes 0 (no limit) or at least a second (0.017 minutes), not ",
                                     optarg);
          }
          break;
        case OptionId::log:
          if (*optarg == '\0') refusal = refusal_naming("option ", long_form(*option), " needs a value");
          parsed.log_file = optarg;
          break;
        case OptionId::charset:
          parsed.charset = charset_named(optarg);
          if (!parsed.charset) refusal = refusal_naming("option --charset takes cp437 or utf8, not ", optarg);
          break;
      }
    }
  }
  // Whatever follows "--" is an argument too.
  if (!refusal && optind < argc) refusal = refusal_naming("unexpected argument ", argv[optind]);
  // A board's caller or one with no board in front: not both.
  if (!refusal && parsed.door_file && parsed.telnet) refusal = "options --door and --telnet exclude each other";

  if (refusal) {
    parsed.action = CommandAction::refuse;
    parsed.refusal = *refusal;
  } else if (help) {
    parsed.action = CommandAction::show_help;
  } else if (version) {
    parsed.action = CommandAction::show_version;
  }
  return parsed;
}

int answer_without_running(const CommandLine& command_line, std::FILE* out, std::FILE* err) {
  if (command_line.action == CommandAction::refuse) {
    std::fprintf(err, "qevnet: %s\n%.*s", command_line.refusal.c_str(), static_cast<int>(usage_hint.size()),
                 usage_hint.data());
    return exit_usage;
  }
  const std::string text = command_line.action == CommandAction::show_help ? usage_text() : version_text();
  // A full disk or a closed pipe must not pass for a printed text.
  if (std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0) {
    std::fputs("qevnet: cannot write to standard output\n", err);
    return exit_output_failed;
  }
  return exit_success;
}

}  // namespace qevnet::cli
