#pragma once
// The two addresses that the closing and error texts show. Built-in values
// come from the build; environment variables of the same names override them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qevnet::formfill {

struct Settings {
  std::string contact_email;       // code page 437 bytes
  std::string board_telnet_host;
};

struct SettingsResult {
  std::optional<Settings> settings;
  std::string refusal;             // why a value cannot be used, naming its variable
};

using EnvironmentLookup = std::function<const char*(const char*)>;

inline constexpr const char* contact_email_variable = "QEVNET_CONTACT_EMAIL";
inline constexpr const char* board_telnet_host_variable = "QEVNET_BOARD_TELNET_HOST";

SettingsResult read_settings(const EnvironmentLookup& lookup);

// The value as code page 437 bytes that all show as glyphs, or nothing.
std::optional<std::string> displayable_setting(std::string_view utf8);

}  // namespace qevnet::formfill
