#pragma once
// The frame of the command tests: a fresh directory per test, removed
// afterwards, file helpers within it, and the command run with its standard
// streams captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "formtool/form_tool_command.h"
#include "platform/file_test_support.h"
#include "tests/support/scratch_directory.h"

namespace qevnet::formtool::testing_support {

class FormToolTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  void store(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The directory's entries, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  int run(const std::vector<std::string>& arguments) {
    out_.str("");
    out_.clear();
    err_.str("");
    err_.clear();
    return run_form_tool(arguments, out_, err_);
  }

  const qevnet::tests::ScratchDirectory scratch_{"qevnet-form-test"};
  const std::filesystem::path directory_ = scratch_.path();
  std::ostringstream out_;
  std::ostringstream err_;
};

// True when no byte of `text` but LF could act on a terminal: no C0 control,
// no DEL, no C1 control in its UTF-8 form.
inline bool safe_for_a_terminal(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') continue;
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

}  // namespace qevnet::formtool::testing_support
