#include "tests/support/drop_file_text.h"

#include <stdexcept>

namespace qevnet::tests {

std::string drop_file_text(const std::vector<std::string>& lines) {
  std::string file;
  for (const auto& line : lines) file += line + "\r\n";
  return file;
}

std::vector<std::string> door_sys_lines(const std::map<int, std::string>& given, std::string_view fill) {
  constexpr int door_sys_line_count = 52;
  std::vector<std::string> lines(door_sys_line_count, std::string(fill));
  for (const auto& [number, text] : given) {
    if (number < 1 || number > door_sys_line_count) throw std::out_of_range("DOOR.SYS has lines 1 to 52");
    lines[static_cast<std::size_t>(number - 1)] = text;
  }
  return lines;
}

std::string door_sys_text(const std::map<int, std::string>& given, std::string_view fill) {
  return drop_file_text(door_sys_lines(given, fill));
}

}  // namespace qevnet::tests
