#pragma once
// A fresh directory of a test's own under the system's temporary directory,
// removed with everything in it when the test is done, so that tests that
// run at the same time never share a file. Permissions that a test took
// away inside it are given back first, so that everything can go.
#include <filesystem>
#include <string_view>

namespace qevnet::tests {

// Creates the directory, private to the user, named `prefix` and six random
// characters; throws when it cannot.
std::filesystem::path make_scratch_directory(std::string_view prefix);
// Removes it and everything in it, whatever the test left there; never throws.
void remove_scratch_directory(const std::filesystem::path& directory) noexcept;

class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view prefix = "qevnet-test") : path_(make_scratch_directory(prefix)) {}
  ~ScratchDirectory() { remove_scratch_directory(path_); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A scratch directory that is the working directory while it lives, for
// code that works in the current directory; the previous one is back after.
class WorkingScratchDirectory {
 public:
  explicit WorkingScratchDirectory(std::string_view prefix = "qevnet-test");
  ~WorkingScratchDirectory();
  WorkingScratchDirectory(const WorkingScratchDirectory&) = delete;
  WorkingScratchDirectory& operator=(const WorkingScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return directory_.path(); }
  std::filesystem::path operator/(std::string_view name) const { return directory_ / name; }

 private:
  std::filesystem::path previous_;
  ScratchDirectory directory_;
};

}  // namespace qevnet::tests
