#pragma once
// A scratch directory (scratch_directory.h) for a test that starts programs
// in it. Nothing that the test started there outlives the test: not when the
// test fails, and not when ctest kills it at a timeout.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/cleanup_watchdog.h"

namespace qevnet::tests {

class TempDir {
 public:
  TempDir();
  ~TempDir();  // ends whatever still runs in the directory, then removes it
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::unique_ptr<CleanupWatchdog> watchdog_;  // for a test that dies first
};

// Whole-file helpers; reading a missing file gives an empty string.
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace qevnet::tests
