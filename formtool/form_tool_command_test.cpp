#include "formtool/form_tool_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formtool/form_image_file.h"
#include "formtool/form_source.h"
#include "formtool/form_source_test_support.h"

namespace qevnet::formtool {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// A fresh directory per test, removed afterwards.
class FormToolCommand : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    directory_ = fs::temp_directory_path() / ("qevnet-form-test-" + std::to_string(seed()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  int run(const std::vector<std::string>& arguments) {
    out_.str("");
    err_.str("");
    return run_form_tool(arguments, out_, err_);
  }

  fs::path directory_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(FormToolCommand, ExtractThenBuildGivesTheSameImage) {
  std::mt19937 random(7);
  const std::string image = encode_form_image(random_cells(random));
  write("IN.DAT", image);
  ASSERT_EQ(run({"extract", path("IN.DAT"), path("form.txt")}), exit_success) << err_.str();
  EXPECT_EQ(err_.str(), "");
  ASSERT_EQ(run({"build", path("form.txt"), path("OUT.DAT")}), exit_success) << err_.str();
  EXPECT_EQ(read("OUT.DAT"), image);
  EXPECT_NE(out_.str().find("wrote"), std::string::npos);
  EXPECT_EQ(names(), (std::vector<std::string>{"IN.DAT", "OUT.DAT", "form.txt"}));
}

TEST_F(FormToolCommand, ReplacesAnExistingOutput) {
  write("form.txt", write_form_source(every_byte_cells()));
  write("OUT.DAT", "old");
  ASSERT_EQ(run({"build", path("form.txt"), path("OUT.DAT")}), exit_success) << err_.str();
  EXPECT_EQ(read("OUT.DAT"), encode_form_image(every_byte_cells()));
}

TEST_F(FormToolCommand, RefusesBadInputAndLeavesTheOutputAsItWas) {
  const std::string good_source = write_form_source(every_byte_cells());
  const std::string bad_source = good_source.substr(0, good_source.size() - 2) + "\xFF\n";
  const int last_line = static_cast<int>(split_lines(good_source).size());
  struct Case {
    const char* name;
    const char* command;
    std::string input;  // nothing written when empty
    bool output_exists;
    std::string message_part;
  };
  const Case cases[] = {
      {"source with a bad byte", "build", bad_source, false,
       "line " + std::to_string(last_line) + ", column 80: invalid UTF-8"},
      {"bad source over an old image", "build", bad_source, true, "invalid UTF-8"},
      {"missing source", "build", "", false, "no such file"},
      {"image with another header", "extract", std::string(4007, '\0'), true, "header is 00 00 00"},
      {"image too short", "extract", encode_form_image(every_byte_cells()).substr(0, 4000), false,
       "the file has 4000 bytes, expected 4007"},
      {"image from a source", "extract", good_source, false, "not a full-screen form image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path("input"));
    fs::remove(path("output"));
    if (!c.input.empty()) write("input", c.input);
    if (c.output_exists) write("output", "old content");
    EXPECT_EQ(run({c.command, path("input"), path("output")}), exit_bad_input);
    EXPECT_NE(err_.str().find(c.message_part), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().back(), '\n');
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(fs::exists(path("output")), c.output_exists);
    if (c.output_exists) {
      EXPECT_EQ(read("output"), "old content");
    }
    for (const auto& name : names()) EXPECT_TRUE(name == "input" || name == "output") << name;
  }
}

TEST_F(FormToolCommand, RefusesToWriteOverItsOwnInput) {
  const std::string image = encode_form_image(every_byte_cells());
  write("QEVNET.DAT", image);
  EXPECT_EQ(run({"extract", path("QEVNET.DAT"), path("QEVNET.DAT")}), exit_bad_input);
  EXPECT_NE(err_.str().find("is the input file itself"), std::string::npos) << err_.str();
  EXPECT_EQ(read("QEVNET.DAT"), image);
}

TEST_F(FormToolCommand, RefusesAnOutputInAMissingDirectory) {
  write("form.txt", write_form_source(every_byte_cells()));
  EXPECT_EQ(run({"build", path("form.txt"), path("nowhere/OUT.DAT")}), exit_bad_input);
  EXPECT_NE(err_.str().find("cannot write"), std::string::npos) << err_.str();
  EXPECT_EQ(names(), std::vector<std::string>{"form.txt"});
}

TEST_F(FormToolCommand, CommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* out_part;
    const char* err_part;
  };
  const Case cases[] = {
      {{"--help"}, exit_success, "[characters]", ""},
      {{"-h"}, exit_success, "qevnet-form build SOURCE OUTPUT.DAT", ""},
      {{}, exit_usage, "", "no command given"},
      {{"convert", "a", "b"}, exit_usage, "", "unknown command 'convert'"},
      {{"build", "only-one"}, exit_usage, "", "'build' takes an input file and an output file"},
      {{"extract", "a", "b", "c"}, exit_usage, "", "'extract' takes an input file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? std::string("no arguments") : c.arguments[0]);
    EXPECT_EQ(run(c.arguments), c.status);
    EXPECT_NE(out_.str().find(c.out_part), std::string::npos) << out_.str();
    EXPECT_NE(err_.str().find(c.err_part), std::string::npos) << err_.str();
    if (c.status != exit_success) {
      EXPECT_NE(err_.str().find("--help"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace qevnet::formtool
