/*
 * Turns cell bytes into terminal bytes in the renderer's order, display_byte first and
 * append_glyph on its result, and compares them with written-out bytes and a chart. The three ways
 * of handling a glyph are held together too: glyph_size has to count, and put_glyph to write, what
 * append_glyph appends. For raw code page 437 the bytes sent must also stay clear of the control
 * range and 0x7F.
 */
#include "codec/terminal_glyphs.h"

#include <gtest/gtest.h>

#include "tests/support/cp437_chart.h"

namespace qevnet::codec {
namespace {

TEST(RawCp437Byte, NeverAControlByte) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::uint8_t sent = raw_cp437_byte(static_cast<std::uint8_t>(byte));
    EXPECT_GE(sent, 0x20);
    EXPECT_NE(sent, 0x7F);
    // 0xFF is the terminal's own no-break space: a glyph, sent as itself.
    if ((byte > 0x20 && byte < 0x7F) || byte >= 0x80) {
      EXPECT_EQ(sent, byte);
    }
  }
}

TEST(AppendGlyph, SendsTheGlyphOfTheDisplayByte) {
  struct Case {
    std::uint8_t byte;
    Charset charset;
    std::string sent;
  };
  // The code page 437 rows pass through the look-alike table twice, in display_byte and again in
  // append_glyph, so a look-alike has to map to itself: 0x1B becomes '<' (0x3C), which stays '<'.
  const Case cases[] = {
      {0x00, Charset::utf8, " "},  {0xFF, Charset::utf8, " "},  {0x20, Charset::utf8, " "},
      {0x41, Charset::utf8, "A"},  {0x01, Charset::utf8, "\xE2\x98\xBA"},
      {0x1B, Charset::utf8, "\xE2\x86\x90"}, {0x7F, Charset::utf8, "\xE2\x8C\x82"},
      {0x82, Charset::utf8, "\xC3\xA9"}, {0xCD, Charset::utf8, "\xE2\x95\x90"},
      {0x00, Charset::cp437, " "}, {0xFF, Charset::cp437, "\xFF"}, {0x41, Charset::cp437, "A"},
      {0x82, Charset::cp437, "\x82"}, {0x9B, Charset::cp437, "\x9B"},
      {0x07, Charset::cp437, "\xF9"}, {0x1B, Charset::cp437, "<"}, {0x7F, Charset::cp437, "\xEF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.byte) << (c.charset == Charset::utf8 ? " utf8" : " cp437"));
    std::string out;
    const std::uint8_t display = display_byte(c.byte, c.charset);
    append_glyph(out, display, c.charset);
    EXPECT_EQ(out, c.sent);
    // The renderer weighs resending cells against moving the cursor by glyph_size, so a wrong size
    // would make it choose the longer way.
    EXPECT_EQ(glyph_size(display, c.charset), static_cast<int>(out.size()));
  }
  // Written to a buffer: the same bytes, for every display byte either way.
  for (const Charset charset : {Charset::utf8, Charset::cp437}) {
    for (int byte = 0; byte < 256; ++byte) {
      SCOPED_TRACE(testing::Message() << "put, byte 0x" << std::hex << byte << (charset == Charset::utf8 ? " utf8" : " cp437"));
      const std::uint8_t display = display_byte(static_cast<std::uint8_t>(byte), charset);
      std::string appended;
      append_glyph(appended, display, charset);
      // One byte more than the longest glyph, so that put[size] can be read even after four bytes
      // were written.
      char put[max_glyph_size + 1] = {'-', '-', '-', '-', '-'};
      const std::size_t size = put_glyph(put, display, charset);
      EXPECT_EQ(std::string(put, size), appended);
      EXPECT_EQ(put[size], '-');  // nothing written past them
    }
  }
  // In UTF-8 every byte goes as its glyph on the published chart, blanks as
  // a plain space.
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte << " utf8");
    const auto cell_byte = static_cast<std::uint8_t>(byte);
    std::string out;
    const std::uint8_t display = display_byte(cell_byte, Charset::utf8);
    append_glyph(out, display, Charset::utf8);
    EXPECT_EQ(out, is_blank_glyph(cell_byte) ? " " : tests::cp437_chart_utf8(cell_byte));
    EXPECT_EQ(glyph_size(display, Charset::utf8), static_cast<int>(out.size()));
  }
}

}  // namespace
}  // namespace qevnet::codec
