#pragma once
// Drop files as the tests write them for the door: their lines, and the
// text a board would leave on disk.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qevnet::tests {

// The lines joined as boards write them: each ended by CR LF.
std::string drop_file_text(const std::vector<std::string>& lines);

// The 52 lines of a DOOR.SYS: those given by their number (from 1, as the
// format counts them), every other line `fill`.
std::vector<std::string> door_sys_lines(const std::map<int, std::string>& given, std::string_view fill = "");

// The same as the text of the file.
std::string door_sys_text(const std::map<int, std::string>& given, std::string_view fill = "");

}  // namespace qevnet::tests
