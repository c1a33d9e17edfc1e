/*
 * Carries a command line through to its listing and exit status. run_apps has the words parsed and
 * answers usage errors, help and version itself; a list request goes on to list_applications.
 * There the application file and the log are read whole, the records scanned and split by the
 * log's runs, the columns named and the text built in memory. Notes go to the error stream before
 * the listing is written in one piece, so a file that cannot be read leaves standard output empty.
 */
#include "apps/apps_command.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "apps/application_records.h"
#include "apps/application_split.h"
#include "apps/apps_help.h"
#include "apps/apps_options.h"
#include "apps/column_names.h"
#include "apps/csv_listing.h"
#include "apps/json_listing.h"
#include "apps/run_history.h"
#include "apps/table_listing.h"
#include "base/escaped_text.h"
#include "base/version.h"
#include "platform/bounded_read.h"
#include "platform/file_names.h"
#include "platform/file_system.h"

namespace qevnet::apps {
namespace {

// Far more than years of applications; a bound all the same, so that a
// device named by mistake is not read for ever.
constexpr std::size_t largest_file = std::size_t{1} << 30;

// Quotes a name for a message, with its bytes escaped so that control characters in it do not
// reach the terminal.
std::string shown(const std::string& name) {
  std::string text(1, '\'');
  text += base::escaped_text(name);
  return text + '\'';
}

void note(std::FILE* err, const std::string& text) { std::fprintf(err, "qevnet-apps: %s\n", text.c_str()); }

// The file's bytes, or nothing after saying why not.
std::optional<std::string> read_whole(const std::string& path, const std::string& given, std::FILE* err) {
  // The path is the resolved one, while messages show the name as the user gave it.
  auto read = platform::read_file_within(path, largest_file);
  if (read.outcome == platform::BoundedRead::Outcome::read) return std::move(read.bytes);
  if (read.outcome == platform::BoundedRead::Outcome::too_large) {
    note(err, "cannot read " + shown(given) + ": it holds more than " + std::to_string(largest_file) + " bytes");
  } else {
    std::string reason = read.reason;
    // The reason follows a colon in mid-sentence, so "No such file" becomes "no such file". The
    // range test touches ASCII capitals only and does not depend on the locale.
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    note(err, "cannot read " + shown(given) + ": " + reason);
  }
  return std::nullopt;
}

// fwrite may only fill the buffer, so a full disk can first show in fflush; without it a lost
// listing would exit with success. Empty text counts as written, 0 bytes of 0.
bool write_all(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

std::string records_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

// Returns the exit status. Both files are read before any work is done, so an unreadable log ends
// the run and does not fall back to groups of nine.
int list_applications(const ListRequest& request, std::size_t width, std::FILE* out, std::FILE* err) {
  const std::string path = platform::resolve_file_name(request.file);
  const auto file = read_whole(path, request.file, err);
  if (!file) return exit_failure;
  std::optional<std::string> log;
  if (request.log) {
    log = read_whole(*request.log, *request.log, err);
    if (!log) return exit_failure;
  }
  const RecordScan scan = scan_records(*file);
  for (const SkippedStretch& stretch : scan.skipped) {
    note(err, shown(request.file) + ": " + std::to_string(stretch.length) + " bytes at byte " +
                  std::to_string(stretch.offset) + " are no record; skipped");
  }

  RunHistory history;
  if (log) {
    // Taken from the resolved path, so that runs are matched to this very file by device and
    // inode. Without an identity the history stays empty, and all records are grouped by nine
    // although a log was given.
    const auto identity = platform::identity_of(path);
    if (identity) history = read_run_history(*log, base::RunFileIdentity{identity->device, identity->inode});
  }
  Listing listing;
  listing.applications = split_applications(scan.records, history.runs);
  std::size_t most_answers = 0;
  std::size_t by_nine = 0;
  for (const Application& application : listing.applications) {
    most_answers = std::max(most_answers, application.answers.size());
    // Counts records, not groups: 11 unlogged records in groups of 9 and 2 are reported as 11.
    if (!application.run) by_nine += application.answers.size();
  }
  // Sized by the largest application, since a logged run takes as many records as the log says,
  // not always nine.
  ColumnNames columns = column_names(path, most_answers);
  listing.columns = std::move(columns.names);

  if (!columns.form_problem.empty()) {
    note(err, "no form image beside " + shown(request.file) + " (" + columns.form_problem +
                  "): the answers are numbered");
  }
  if (!log && by_nine > 0) {
    note(err, "no run log given (--log FILE): the records are grouped by nine, which a partial run puts "
              "out of step");
  } else if (log && by_nine > 0) {
    std::string text = records_text(by_nine) + " the run log does not account for are grouped by nine";
    // Added only when no run at all matched, the sign that the log belongs to another file; some
    // matching runs show that it is the right one.
    if (history.runs.empty() && history.other_files > 0) {
      text += " (the log names " + std::to_string(history.other_files) +
              " runs that wrote to another file: a copy, or a file since replaced)";
    }
    note(err, text);
  }

  std::string text;
  switch (request.format) {
    case ListingFormat::csv: text = csv_listing(listing); break;
    case ListingFormat::json: text = json_lines_listing(listing); break;
    case ListingFormat::table: {
      const std::size_t count = listing.applications.size();
      text = shown(request.file) + ": " + std::to_string(count) + (count == 1 ? " application, " : " applications, ") +
             records_text(scan.records.size()) + "\n";
      // The line end is taken off before the cut and put back after it, so that it neither counts
      // towards the width nor gets cut away.
      if (width > 0) text = cut_to_width(text.substr(0, text.size() - 1), width) + "\n";
      text += table_listing(listing, width > 0 ? std::optional(width) : std::nullopt);
      break;
    }
  }
  // An exit status of success means the listing was handed over in full; notes on skipped bytes or
  // groups of nine do not change it.
  if (!write_all(out, text)) {
    note(err, "cannot write to standard output");
    return exit_failure;
  }
  return exit_success;
}

}  // namespace

int run_apps(const std::vector<std::string>& arguments, std::size_t width, std::FILE* out, std::FILE* err) {
  const AppsCommandLine command_line = parse_apps_command_line(arguments);
  if (const auto* usage = std::get_if<UsageError>(&command_line)) {
    note(err, usage->message);
    std::fprintf(err, "Try 'qevnet-apps --help' for more information.\n");
    return exit_usage;
  }
  if (std::holds_alternative<HelpRequest>(command_line) || std::holds_alternative<VersionRequest>(command_line)) {
    const std::string text = std::holds_alternative<HelpRequest>(command_line)
                                 ? std::string(apps_help())
                                 : "qevnet-apps " + base::program_version() + "\n";
    if (write_all(out, text)) return exit_success;
    note(err, "cannot write to standard output");
    return exit_failure;
  }
  // Only a ListRequest can be left here, so std::get does not throw; a new alternative in
  // AppsCommandLine needs its own branch above.
  return list_applications(std::get<ListRequest>(command_line), width, out, err);
}

}  // namespace qevnet::apps
