#include "tests/support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/leftover_processes.h"
#include "tests/support/scratch_directory.h"

namespace qevnet::tests {

TempDir::TempDir() : path_(make_scratch_directory("qevnet-e2e")) {
  try {
    watchdog_ = std::make_unique<CleanupWatchdog>(path_);
  } catch (...) {
    remove_scratch_directory(path_);
    throw;
  }
}

TempDir::~TempDir() {
  // A program still ending (or never told to) could write into the
  // directory while it goes.
  end_processes_in(path_);
  remove_scratch_directory(path_);
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace qevnet::tests
