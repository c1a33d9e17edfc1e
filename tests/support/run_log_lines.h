#pragma once
// The operator's log without the run log's own lines (a start and an end
// for every run): what else the program had to tell the operator.
#include <regex>
#include <string>
#include <string_view>

namespace qevnet::tests {

inline std::string without_run_lines(std::string_view log) {
  static const std::regex run_line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ qevnet\[\d+\] (start|end)( .*)?)");
  std::string rest;
  while (!log.empty()) {
    const auto end = log.find('\n');
    const std::string line(log.substr(0, end));
    log.remove_prefix(end == std::string_view::npos ? log.size() : end + 1);
    if (!std::regex_match(line, run_line)) rest += line + (end == std::string_view::npos ? "" : "\n");
  }
  return rest;
}

}  // namespace qevnet::tests
