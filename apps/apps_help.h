#pragma once
// The text of qevnet-apps --help.
#include <string_view>

namespace qevnet::apps {

std::string_view apps_help();

}  // namespace qevnet::apps
