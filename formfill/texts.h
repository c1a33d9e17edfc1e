#pragma once
// Every text that the form-filling sequence prints.
#include <array>
#include <string>

#include "formfill/settings.h"

namespace qevnet::formfill {

inline constexpr const char* form_image_name = "QEVNET.DAT";
inline constexpr const char* application_file_name = "QEVNET.APP";

// "telnet://host" and "Telnet://host".
std::string board_address_lower(const Settings& settings);
std::string board_address_capitalised(const Settings& settings);

// The seven lines after the ninth answer, empty lines included.
std::array<std::string, 7> closing_lines(const Settings& settings);
// The two lines of the error screen.
std::array<std::string, 2> error_lines(const Settings& settings);

}  // namespace qevnet::formfill
