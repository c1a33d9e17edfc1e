#include "formtool/form_image_file.h"

#include <algorithm>
#include <cstdio>

namespace qevnet::formtool {
namespace {

std::string hex_bytes(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X",
                  static_cast<unsigned>(static_cast<std::uint8_t>(c)));
    if (!text.empty()) text += ' ';
    text += digits;
  }
  return text;
}

std::string expected_header_text() {
  return hex_bytes(std::string_view(reinterpret_cast<const char*>(full_screen_header.data()),
                                    full_screen_header.size()));
}

}  // namespace

std::string encode_form_image(const ScreenCells& cells) {
  std::string bytes(full_screen_header.begin(), full_screen_header.end());
  bytes.append(cells.begin(), cells.end());
  return bytes;
}

std::variant<ScreenCells, std::string> decode_form_image(std::string_view file_bytes) {
  const std::string_view header = file_bytes.substr(0, full_screen_header.size());
  const bool header_matches = header.size() == full_screen_header.size() &&
                              std::equal(header.begin(), header.end(), full_screen_header.begin(),
                                         [](char c, std::uint8_t wanted) {
                                           return static_cast<std::uint8_t>(c) == wanted;
                                         });
  if (!header_matches) {
    return "not a full-screen form image: the header is " +
           (header.empty() ? std::string("missing") : hex_bytes(header)) + ", expected " +
           expected_header_text();
  }
  if (file_bytes.size() != full_screen_file_size) {
    return "not a full-screen form image: the file has " + std::to_string(file_bytes.size()) +
           " bytes, expected " + std::to_string(full_screen_file_size) +
           " (7 header bytes and 4000 cell bytes)";
  }
  ScreenCells cells;
  std::copy(file_bytes.begin() + full_screen_header.size(), file_bytes.end(), cells.begin());
  return cells;
}

}  // namespace qevnet::formtool
