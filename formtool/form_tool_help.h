#pragma once
// The text of qevnet-form --help: the commands and both file formats.
#include <string_view>

namespace qevnet::formtool {

std::string_view form_tool_help();

}  // namespace qevnet::formtool
