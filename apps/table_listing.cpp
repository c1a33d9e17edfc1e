#include "apps/table_listing.h"

#include <algorithm>
#include <vector>

namespace qevnet::apps {
namespace {

constexpr std::string_view separator = " \xC2\xB7 ";  // a middle dot

bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), starts_character));
}

// "3 of 9 answers" for an application that lacks some.
std::string count_text(std::size_t given, std::size_t fields) {
  std::string text = std::to_string(given);
  text += " of ";
  text += std::to_string(fields);
  return text + " answers";
}

std::string heading(const Application& application, std::size_t number, std::size_t fields) {
  const RunFacts facts = run_facts(application);
  std::vector<std::string> parts = {"Application " + std::to_string(number)};
  std::string end = facts.reason.value_or("grouped by nine");
  if (facts.error) end += ' ' + std::to_string(*facts.error);
  if (facts.cause) end += " (" + *facts.cause + ')';
  if (application.answers.size() < fields) end += ", " + count_text(application.answers.size(), fields);
  parts.push_back(end);
  if (facts.ended) parts.push_back(*facts.ended);
  if (facts.node) parts.push_back("node " + std::to_string(*facts.node));
  if (facts.name && facts.handle) {
    parts.push_back(*facts.name + " (" + *facts.handle + ')');
  } else if (facts.name || facts.handle) {
    parts.push_back(facts.name ? *facts.name : *facts.handle);
  }
  parts.push_back("byte " + std::to_string(application.offset));
  std::string line;
  for (const std::string& part : parts) {
    if (!line.empty()) line += separator;
    line += part;
  }
  return line;
}

}  // namespace

std::string cut_to_width(const std::string& text, std::size_t width) {
  if (characters(text) <= width) return text;
  if (width == 0) return "";
  std::string out;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (starts_character(text[i]) && kept++ == width - 1) break;
    out += text[i];
  }
  return out + "\xE2\x80\xA6";  // an ellipsis
}

std::string table_listing(const Listing& listing, std::optional<std::size_t> width) {
  const auto fit = [&width](const std::string& line) { return width ? cut_to_width(line, *width) : line; };
  std::size_t label_width = 0;
  for (const std::string& column : listing.columns) label_width = std::max(label_width, characters(column));
  std::string out;
  for (std::size_t i = 0; i < listing.applications.size(); ++i) {
    const Application& application = listing.applications[i];
    out += '\n';
    out += fit(heading(application, i + 1, listing.columns.size()));
    out += '\n';
    for (std::size_t n = 0; n < application.answers.size(); ++n) {
      const std::string& label = listing.columns[n];
      const std::string line =
          "  " + label + std::string(label_width - characters(label), ' ') + "  " + shown_answer(application.answers[n]);
      out += fit(line) + "\n";
    }
  }
  return out;
}

}  // namespace qevnet::apps
