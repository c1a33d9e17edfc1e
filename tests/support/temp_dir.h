#pragma once
// A fresh directory of its own for one test, removed with everything in it
// when the test ends, so that parallel tests never share files.
#include <filesystem>
#include <string>
#include <string_view>

namespace qevnet::tests {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers; reading a missing file gives an empty string.
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace qevnet::tests
