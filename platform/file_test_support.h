#pragma once
// Test helpers for file tests: a private temporary working directory (the
// test support's), whole file reads and writes, and running a step in a
// child process (to change limits, identity or mounts without touching the
// test process).
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tests/support/scratch_directory.h"

namespace qevnet::platform::testing {

// A fresh directory that is the working directory while the object lives.
using ScratchDirectory = qevnet::tests::WorkingScratchDirectory;

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool file_exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Runs `step` in a forked child and returns its result (0 to 255), or -1
// when the child died of a signal. The child never returns into the test.
inline int run_in_child(const std::function<int()>& step) {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    int result = 254;
    try {
      result = step();
    } catch (...) {
      result = 253;
    }
    ::_exit(result);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Result of a child that could not set up what it needed: the test skips.
inline constexpr int child_cannot_set_up = 200;

// In a child: becomes the unprivileged user "nobody", for whom permissions
// hold (they do not for root, who runs these tests in containers).
inline bool become_unprivileged() {
  if (::geteuid() != 0) return true;
  return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// In a child: mounts a private tmpfs on `directory` with room for only
// `inodes` inodes (the root directory takes one) and `bytes` bytes.
inline bool mount_small_file_system(const std::string& directory, int inodes, long bytes) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string options = "nr_inodes=" + std::to_string(inodes) + ",size=" + std::to_string(bytes);
  return ::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace qevnet::platform::testing
