#pragma once
// The qevnet-apps command line: qevnet-apps [--csv | --json] [--log FILE]
// [FILE]. Options may stand anywhere before "--"; every word after it is a
// file name, however it begins.
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qevnet::apps {

enum class ListingFormat { table, csv, json };

struct HelpRequest {};
struct VersionRequest {};
struct ListRequest {
  ListingFormat format = ListingFormat::table;
  std::optional<std::string> log;  // --log FILE
  std::string file = "QEVNET.APP";  // found without regard to letter case
};
// One line, without the program's name; words from the command line shown safely.
struct UsageError {
  std::string message;
};

using AppsCommandLine = std::variant<HelpRequest, VersionRequest, ListRequest, UsageError>;

// `arguments` without the program name.
AppsCommandLine parse_apps_command_line(const std::vector<std::string>& arguments);

}  // namespace qevnet::apps
