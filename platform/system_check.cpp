/*
 * Tells whether a kernel is 3.2 or later from the leading numbers of its release string; a failed
 * uname counts as unsupported.
 */
#include "platform/system_check.h"

#include <sys/utsname.h>

#include <charconv>

namespace qevnet::platform {
namespace {

// Reads a decimal number at the front of `text` and drops it and one '.'.
bool take_number(std::string_view& text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{}) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  if (!text.empty() && text.front() == '.') text.remove_prefix(1);
  return true;
}

}  // namespace

bool kernel_release_supported(std::string_view release) {
  int major = 0;
  int minor = 0;
  if (!take_number(release, major)) return false;
  // A missing minor counts as 0, so "4" passes and "3" fails. Parts compare as numbers: "3.10"
  // gives minor 10, which is above 2.
  if (!take_number(release, minor)) minor = 0;
  return major > 3 || (major == 3 && minor >= 2);
}

bool running_kernel_supported() {
  utsname name{};
  if (::uname(&name) != 0) return false;
  return kernel_release_supported(name.release);
}

}  // namespace qevnet::platform
