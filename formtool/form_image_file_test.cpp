#include "formtool/form_image_file.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace qevnet::formtool {
namespace {

std::string bytes_of(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

TEST(FormImageFile, WritesTheFullScreenHeaderThenTheCells) {
  ScreenCells cells;
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(i * 7);
  const std::string file = encode_form_image(cells);
  ASSERT_EQ(file.size(), 4007u);
  EXPECT_EQ(file.substr(0, 7), bytes_of({0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F}));
  EXPECT_EQ(file.substr(7), std::string(cells.begin(), cells.end()));

  const auto decoded = decode_form_image(file);
  ASSERT_TRUE(std::holds_alternative<ScreenCells>(decoded));
  EXPECT_EQ(std::get<ScreenCells>(decoded), cells);
}

TEST(FormImageFile, RefusesWhatIsNotAFullScreenImage) {
  const std::string header = bytes_of({0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F});
  const std::string cells(4000, 'x');
  struct Case {
    const char* name;
    std::string file;
    const char* message_part;
  };
  const Case cases[] = {
      {"empty file", "", "header is missing"},
      {"six bytes", header.substr(0, 6),
       "header is FD 00 B8 00 00 A0, expected FD 00 B8 00 00 A0 0F"},
      {"other marker", bytes_of({0xFE, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F}) + cells,
       "header is FE"},
      {"same address, other segment", bytes_of({0xFD, 0x00, 0xB0, 0x00, 0x80, 0xA0, 0x0F}) + cells,
       "header is FD 00 B0 00 80 A0 0F"},
      {"one row only", bytes_of({0xFD, 0x00, 0xB8, 0xA0, 0x00, 0xA0, 0x00}) + cells.substr(0, 160),
       "header is FD 00 B8 A0 00 A0 00"},
      {"header only", header, "the file has 7 bytes, expected 4007"},
      {"one cell byte short", header + cells.substr(1), "the file has 4006 bytes, expected 4007"},
      {"one byte too many", header + cells + "!", "the file has 4008 bytes, expected 4007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_form_image(c.file);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded));
    EXPECT_NE(std::get<std::string>(decoded).find(c.message_part), std::string::npos)
        << std::get<std::string>(decoded);
  }
}

}  // namespace
}  // namespace qevnet::formtool
