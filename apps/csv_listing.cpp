#include "apps/csv_listing.h"

#include <optional>
#include <vector>

namespace qevnet::apps {
namespace {

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

template <typename Value>
std::string text_of(const std::optional<Value>& value) {
  if (!value) return "";
  if constexpr (std::is_same_v<Value, std::string>) {
    return *value;
  } else {
    return std::to_string(*value);
  }
}

void append_row(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  out += "\r\n";
}

}  // namespace

std::string csv_listing(const Listing& listing) {
  std::string out;
  std::vector<std::string> header = {"application", "offset", "split", "reason", "error", "cause", "records",
                                     "started", "ended", "pid", "node", "name", "handle"};
  header.insert(header.end(), listing.columns.begin(), listing.columns.end());
  append_row(out, header);
  for (std::size_t i = 0; i < listing.applications.size(); ++i) {
    const Application& application = listing.applications[i];
    const RunFacts facts = run_facts(application);
    std::vector<std::string> row = {std::to_string(i + 1),
                                    std::to_string(application.offset),
                                    facts.split,
                                    text_of(facts.reason),
                                    text_of(facts.error),
                                    text_of(facts.cause),
                                    std::to_string(application.answers.size()),
                                    text_of(facts.started),
                                    text_of(facts.ended),
                                    text_of(facts.pid),
                                    text_of(facts.node),
                                    text_of(facts.name),
                                    text_of(facts.handle)};
    for (std::size_t column = 0; column < listing.columns.size(); ++column) {
      row.push_back(column < application.answers.size() ? shown_answer(application.answers[column]) : "");
    }
    append_row(out, row);
  }
  return out;
}

}  // namespace qevnet::apps
