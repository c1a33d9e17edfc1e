#include "platform/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace qevnet::platform {
namespace {

constexpr std::size_t longest_component = NAME_MAX;  // 255 bytes on Linux
constexpr std::size_t longest_name = PATH_MAX - 1;   // room for the NUL

std::uint8_t upper(std::uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

bool component_too_long(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    auto end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (end - start > longest_component) return true;
    start = end + 1;
  }
  return false;
}

std::vector<std::string> directory_entries(const std::string& directory) {
  std::vector<std::string> entries;
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(directory.c_str()), ::closedir);
  if (!stream) return entries;
  while (const dirent* entry = ::readdir(stream.get())) entries.emplace_back(entry->d_name);
  return entries;
}

}  // namespace

NameCheck check_file_name(std::string_view name) {
  if (name.empty()) return NameCheck::empty;
  if (name.find('\0') != std::string_view::npos) return NameCheck::invalid;
  if (name.size() > longest_name || component_too_long(name)) return NameCheck::invalid;
  const auto slash = name.rfind('/');
  const auto last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return NameCheck::invalid;
  return NameCheck::valid;
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return upper(static_cast<std::uint8_t>(x)) == upper(static_cast<std::uint8_t>(y));
  });
}

std::string choose_spelling(std::string_view wanted, const std::vector<std::string>& entries) {
  const std::string* chosen = nullptr;
  for (const auto& entry : entries) {
    if (entry == wanted) return entry;
    if (!same_name_ignoring_case(entry, wanted)) continue;
    if (chosen == nullptr || entry < *chosen) chosen = &entry;
  }
  return chosen != nullptr ? *chosen : std::string(wanted);
}

std::string resolve_file_name(std::string_view name) {
  const auto slash = name.rfind('/');
  const auto directory = slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash + 1);
  const auto last = name.substr(directory.size());
  // The very spelling is there: it wins over any other case, so the
  // directory need not be read (as every run at once would).
  struct stat status {};
  if (::fstatat(AT_FDCWD, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return std::string(name);
  const auto listed = directory_entries(directory.empty() ? std::string(".") : std::string(directory));
  return std::string(directory) + choose_spelling(last, listed);
}

std::string absolute_name(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::string directory(PATH_MAX, '\0');
  if (::getcwd(directory.data(), directory.size()) == nullptr) return path;
  directory.resize(directory.find('\0'));
  if (directory.back() != '/') directory += '/';
  return directory + path;
}

}  // namespace qevnet::platform
