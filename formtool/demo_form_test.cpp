// The sample form in demo/: the committed image must be exactly what its
// committed source builds, and the form must leave the answer fields clear.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "formtool/form_image_file.h"
#include "formtool/form_source.h"

namespace qevnet::formtool {
namespace {

namespace fs = std::filesystem;

class DemoForm : public testing::Test {
 protected:
  void SetUp() override {
    const char* source_dir = std::getenv("QEVNET_SOURCE_DIR");
    if (source_dir == nullptr) GTEST_SKIP() << "QEVNET_SOURCE_DIR is not set (ctest sets it)";
    demo_ = fs::path(source_dir) / "demo";
    source_ = read_file(demo_ / "qevnet-form.txt");
    image_ = read_file(demo_ / "QEVNET.DAT");
  }

  static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  ScreenCells built_cells() const {
    const auto parsed = read_form_source(source_);
    if (const auto* error = std::get_if<SourceError>(&parsed)) {
      ADD_FAILURE() << "line " << error->line << ", column " << error->column << ": "
                    << error->message;
      return {};
    }
    return std::get<ScreenCells>(parsed);
  }

  fs::path demo_;
  std::string source_;
  std::string image_;
};

TEST_F(DemoForm, CommittedImageIsBuiltFromTheCommittedSource) {
  const std::string built = encode_form_image(built_cells());
  ASSERT_EQ(built.size(), image_.size());
  EXPECT_TRUE(built == image_) << "rebuild demo/QEVNET.DAT with qevnet-form build";
}

TEST_F(DemoForm, SourceIsInCanonicalForm) { EXPECT_EQ(write_form_source(built_cells()), source_); }

// Answers are typed from column 10 of rows 4, 6, ... 20 in light grey on
// black, so those cells hold nothing but blanks or dots on black, and the
// label to their left is on the form.
TEST_F(DemoForm, AnswerFieldsAreClearAndLabelled) {
  const ScreenCells cells = built_cells();
  for (int field = 1; field <= 9; ++field) {
    const int row = 2 * field + 1;  // counted from 0
    SCOPED_TRACE(testing::Message() << "field " << field);
    bool labelled = false;
    for (int column = 0; column < 9; ++column) {
      const std::uint8_t character = cells[character_index(row, column)];
      labelled = labelled || (character >= 'A' && character <= 'z');
    }
    EXPECT_TRUE(labelled);
    for (int column = 9; column < 79; ++column) {
      SCOPED_TRACE(testing::Message() << "column " << column + 1);
      const std::uint8_t character = cells[character_index(row, column)];
      EXPECT_TRUE(character == 0x20 || character == 0xFA || character == '.');
      EXPECT_EQ(cells[attribute_index(row, column)] & 0xF0, 0x00);
    }
  }
}

}  // namespace
}  // namespace qevnet::formtool
