/*
 * Turns the words into one alternative of AppsCommandLine in a single pass. Options set flags or
 * the log name, other words are collected as files, and a bad option returns a UsageError at once.
 * The file count, help and version are settled after the loop, so their order on the command line
 * does not matter.
 */
#include "apps/apps_options.h"

#include "base/escaped_text.h"

namespace qevnet::apps {
namespace {

std::string shown(const std::string& word) {
  std::string text(1, '\'');
  text += base::escaped_text(word);
  return text + '\'';
}

}  // namespace

AppsCommandLine parse_apps_command_line(const std::vector<std::string>& arguments) {
  ListRequest request;
  std::optional<ListingFormat> format;
  std::vector<std::string> files;
  bool help = false, version = false, options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // The size test comes first, so word[0] is not read from an empty word; that one is refused
    // after the loop.
    if (options_ended || word.size() < 2 || word[0] != '-') {
      files.push_back(word);  // "-" too: a file of that name
      continue;
    }
    if (word == "--") {
      options_ended = true;
    } else if (word == "--help" || word == "-h") {
      help = true;
    } else if (word == "--version") {
      version = true;
    } else if (word == "--csv" || word == "--json") {
      const ListingFormat chosen = word == "--csv" ? ListingFormat::csv : ListingFormat::json;
      if (format && *format != chosen) return UsageError{"--csv and --json exclude each other"};
      format = chosen;
    } else if (word == "--log" || word.rfind("--log=", 0) == 0) {
      if (request.log) return UsageError{"--log is given twice"};
      if (word == "--log") {
        if (i + 1 == arguments.size()) return UsageError{"--log needs a file name"};
        // Takes the next word whatever it looks like: --log --csv names a log called --csv.
        request.log = arguments[++i];
      } else {
        // Six is the length of "--log=".
        request.log = word.substr(6);
      }
      if (request.log->empty()) return UsageError{"--log was given an empty file name"};
    } else {
      return UsageError{"unknown option " + shown(word)};
    }
  }
  // A usage error anywhere wins over --help, and --help over --version.
  if (files.size() > 1) return UsageError{"one application file at most, not " + shown(files[1]) + " as well"};
  if (!files.empty() && files[0].empty()) return UsageError{"an empty file name"};
  if (help) return HelpRequest{};
  if (version) return VersionRequest{};
  if (!files.empty()) request.file = files[0];
  request.format = format.value_or(ListingFormat::table);
  return request;
}

}  // namespace qevnet::apps
