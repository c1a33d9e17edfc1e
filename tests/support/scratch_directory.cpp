#include "tests/support/scratch_directory.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace qevnet::tests {

std::filesystem::path make_scratch_directory(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  return pattern;
}

void remove_scratch_directory(const std::filesystem::path& directory) noexcept {
  std::error_code ignored;
  namespace fs = std::filesystem;
  fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(directory, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(directory, ignored);
}

WorkingScratchDirectory::WorkingScratchDirectory(std::string_view prefix)
    : previous_(std::filesystem::current_path()), directory_(prefix) {
  std::filesystem::current_path(directory_.path());
}

WorkingScratchDirectory::~WorkingScratchDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace qevnet::tests
