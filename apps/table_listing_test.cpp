#include "apps/table_listing.h"

#include <gtest/gtest.h>

namespace qevnet::apps {
namespace {

TEST(CutToWidth, CharactersNotBytesAndAnEllipsisWhereCut) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string shown;
  };
  const std::string u_umlaut = "\xC3\xBC", smiley = "\xE2\x98\xBA", ellipsis = "\xE2\x80\xA6";
  const Case cases[] = {
      {"abcde", 5, "abcde"},
      {"abcdef", 5, "abcd" + ellipsis},
      {"abc", 0, ""},
      {"M" + u_umlaut + smiley + "x", 4, "M" + u_umlaut + smiley + "x"},
      {"M" + u_umlaut + smiley + "xy", 4, "M" + u_umlaut + smiley + ellipsis},
      {"ab", 1, ellipsis},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
    EXPECT_EQ(cut_to_width(c.text, c.width), c.shown);
  }
}

}  // namespace
}  // namespace qevnet::apps
