#include "apps/table_listing.h"

#include <algorithm>

namespace qevnet::apps {
namespace {

constexpr std::string_view separator = " \xC2\xB7 ";  // a middle dot

bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), starts_character));
}

std::string heading(const Application& application, std::size_t number, std::size_t fields) {
  const RunFacts facts = run_facts(application);
  std::string line = "Application " + std::to_string(number);
  const std::size_t given = application.answers.size();
  if (!facts.reason) {
    line += std::string(separator) + "grouped by nine";
    if (given < fields) line += ", " + std::to_string(given) + " of " + std::to_string(fields) + " answers";
  } else {
    line += std::string(separator) + *facts.reason;
    if (facts.error) line += " " + std::to_string(*facts.error);
    if (facts.cause) line += " (" + *facts.cause + ")";
    if (given < fields) line += ", " + std::to_string(given) + " of " + std::to_string(fields) + " answers";
    line += std::string(separator) + *facts.ended;
    if (facts.node) line += std::string(separator) + "node " + std::to_string(*facts.node);
    if (facts.name || facts.handle) {
      line += std::string(separator);
      if (facts.name) line += *facts.name;
      if (facts.name && facts.handle) line += " ";
      if (facts.handle) line += facts.name ? "(" + *facts.handle + ")" : *facts.handle;
    }
  }
  return line + std::string(separator) + "byte " + std::to_string(application.offset);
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
    out += "\n" + fit(heading(application, i + 1, listing.columns.size())) + "\n";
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
