#include "apps/json_listing.h"

#include <cstdio>
#include <optional>

namespace qevnet::apps {
namespace {

// The text is UTF-8 already; only the quote, the backslash and controls
// need escapes.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_value(const std::optional<std::string>& text) { return text ? json_string(*text) : "null"; }

template <typename Number>
std::string json_value(const std::optional<Number>& number) {
  return number ? std::to_string(*number) : "null";
}

}  // namespace

std::string json_lines_listing(const Listing& listing) {
  std::string out;
  for (std::size_t i = 0; i < listing.applications.size(); ++i) {
    const Application& application = listing.applications[i];
    const RunFacts facts = run_facts(application);
    out += "{\"application\":" + std::to_string(i + 1);
    out += ",\"offset\":" + std::to_string(application.offset);
    out += ",\"split\":" + json_string(facts.split);
    out += ",\"reason\":" + json_value(facts.reason);
    out += ",\"error\":" + json_value(facts.error);
    out += ",\"cause\":" + json_value(facts.cause);
    out += ",\"records\":" + std::to_string(application.answers.size());
    out += ",\"started\":" + json_value(facts.started);
    out += ",\"ended\":" + json_value(facts.ended);
    out += ",\"pid\":" + json_value(facts.pid);
    out += ",\"node\":" + json_value(facts.node);
    out += ",\"name\":" + json_value(facts.name);
    out += ",\"handle\":" + json_value(facts.handle);
    out += ",\"answers\":{";
    for (std::size_t column = 0; column < listing.columns.size(); ++column) {
      if (column > 0) out += ',';
      out += json_string(listing.columns[column]) + ":";
      out += column < application.answers.size() ? json_string(shown_answer(application.answers[column])) : "null";
    }
    out += "}}\n";
  }
  return out;
}

}  // namespace qevnet::apps
