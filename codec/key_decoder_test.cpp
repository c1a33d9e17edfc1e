/*
 * Byte strings are fed to a KeyDecoder and the keys that come out are compared with tables of
 * expected keys. The tables are grouped by terminal family, by character set and by the way input
 * is split over reads. Most of them run through decode(), which feeds a string in one go and lets
 * the input go quiet; where the timing or the split matters, a test drives feed(), end_of_burst()
 * and timeout() itself. Tables of escape sequences add a trailing 'z' to show that the decoder is
 * back in its ground state. A decoder keeps state between calls, so the table cases get a fresh
 * one.
 */
#include "codec/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qevnet::codec {

// GoogleTest finds this by argument-dependent lookup in the namespace of Key, so it must stay
// outside the unnamed namespace below. A failure then reads "byte 13" for Enter or "key 256" for
// Up. The int{} keeps the stream from writing the byte as a raw character.
void PrintTo(Key key, std::ostream* out) {
  if (is_byte(key)) *out << "byte " << int{key_byte(key)};
  else *out << "key " << static_cast<int>(key);
}

namespace {

using Keys = std::vector<Key>;

// Where char is signed, '\x82' is -126; the cast makes it 130 again, which is below 256 and so a
// byte key.
constexpr Key byte(char c) { return byte_key(static_cast<std::uint8_t>(c)); }

// The bytes are a view and not a copy, so the text behind them must outlive the case. A view made
// from a plain literal ends at the first NUL; cases that contain one give the length explicitly.
struct Case {
  const char* name;
  std::string_view bytes;
  Keys keys;
};

// Feeds the bytes in one go, the way a read delivers them, then lets the
// input go quiet as the caller would.
Keys decode(KeyDecoder& decoder, std::string_view bytes) {
  // end_of_burst() is not called here, so the tests that depend on it feed their bursts in loops
  // of their own.
  for (const char c : bytes) decoder.feed(static_cast<std::uint8_t>(c));
  // The timeout has to come before the keys are collected: a trailing ESC is still held at this
  // point and becomes the Esc key only through it.
  if (decoder.mid_sequence()) decoder.timeout();
  Keys keys;
  while (decoder.has_key()) keys.push_back(decoder.take_key());
  return keys;
}

// A new decoder per call keeps a half-read sequence, a pending Alt or a CR from reaching the next
// case. door_caller keeps its default of false.
Keys decode(std::string_view bytes, bool pc_ansi_keys = false,
            InputCharset charset = InputCharset::utf8) {
  KeyDecoder decoder(charset, pc_ansi_keys);
  return decode(decoder, bytes);
}

// This form suits input whose outcome depends on the quiet at its end, such as a cut-off sequence,
// which a following 'z' would alter.
void expect_cases(const std::vector<Case>& cases, bool pc_ansi_keys = false,
                  InputCharset charset = InputCharset::utf8) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes, pc_ansi_keys, charset), c.keys);
  }
}

// Every sequence is followed by 'z', which must come out alone after it:
// nothing of the sequence leaks and the decoder is back at the start.
void expect_cases_then_z(const std::vector<Case>& cases, bool pc_ansi_keys = false) {
  // The 'z' is fed without a pause. It is 0x7A, itself a valid final byte, so a sequence still
  // open would take it as its end and the expected 'z' would be absent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Keys expected = c.keys;
    expected.push_back(byte('z'));
    EXPECT_EQ(decode(std::string(c.bytes) + "z", pc_ansi_keys), expected);
  }
}

// The modifier parameter is 1 plus a bit mask: Shift 1, Alt 2, Ctrl 4, Meta 8, Num Lock 128. So
// 1;5D is Ctrl+Left, 1;6C is Ctrl+Shift+Right, and 133 is 1 + 4 + 128, which must still count as
// plain Ctrl. In kitty's form a part after a colon is the event type: 57362;1:1u is a press and
// gives the key, 57362;1:3u is a release and gives none.
TEST(KeyDecoder, XtermVteKittyTmuxScreenKeys) {
  expect_cases_then_z({
      {"CSI A", "\x1b[A", {Key::up}},
      {"CSI B", "\x1b[B", {Key::down}},
      {"CSI C", "\x1b[C", {Key::right}},
      {"CSI D", "\x1b[D", {Key::left}},
      {"SS3 A", "\x1bOA", {Key::up}},
      {"SS3 B", "\x1bOB", {Key::down}},
      {"SS3 C", "\x1bOC", {Key::right}},
      {"SS3 D", "\x1bOD", {Key::left}},
      {"CSI H", "\x1b[H", {Key::home}},
      {"CSI F", "\x1b[F", {Key::end}},
      {"SS3 H", "\x1bOH", {Key::home}},
      {"SS3 F", "\x1bOF", {Key::end}},
      {"CSI 1~", "\x1b[1~", {Key::home}},
      {"CSI 4~", "\x1b[4~", {Key::end}},
      {"CSI 2~", "\x1b[2~", {Key::insert}},
      {"CSI 3~", "\x1b[3~", {Key::del}},
      {"CSI 5~", "\x1b[5~", {Key::page_up}},
      {"CSI 6~", "\x1b[6~", {Key::page_down}},
      {"SS3 P", "\x1bOP", {Key::f1}},
      {"SS3 Q", "\x1bOQ", {Key::f2}},
      {"SS3 R", "\x1bOR", {Key::f3}},
      {"SS3 S", "\x1bOS", {Key::f4}},
      {"CSI 11~", "\x1b[11~", {Key::f1}},
      {"CSI 14~", "\x1b[14~", {Key::f4}},
      {"CSI 15~", "\x1b[15~", {Key::f5}},
      {"CSI 17~", "\x1b[17~", {Key::f6}},
      {"CSI 18~", "\x1b[18~", {Key::f7}},
      {"CSI 19~", "\x1b[19~", {Key::f8}},
      {"CSI 20~", "\x1b[20~", {Key::f9}},
      {"CSI 21~", "\x1b[21~", {Key::f10}},
      {"CSI 23~", "\x1b[23~", {Key::f11}},
      {"CSI 24~", "\x1b[24~", {Key::f12}},
      {"Ctrl+Left", "\x1b[1;5D", {Key::ctrl_left}},
      {"Ctrl+Right", "\x1b[1;5C", {Key::ctrl_right}},
      {"Ctrl+Home", "\x1b[1;5H", {Key::ctrl_home}},
      {"Ctrl+End", "\x1b[1;5F", {Key::ctrl_end}},
      {"Ctrl+PgUp", "\x1b[5;5~", {Key::ctrl_page_up}},
      {"Ctrl+PgDn", "\x1b[6;5~", {Key::ctrl_page_down}},
      {"Ctrl+Up is the pause key", "\x1b[1;5A", {Key::pause}},
      {"Ctrl+Down", "\x1b[1;5B", {Key::other}},
      {"Ctrl+Insert", "\x1b[2;5~", {Key::other}},
      {"Ctrl+Delete", "\x1b[3;5~", {Key::other}},
      {"Shift+Left is Left", "\x1b[1;2D", {Key::left}},
      {"Shift+End is End", "\x1b[1;2F", {Key::end}},
      {"Shift+Delete is Delete", "\x1b[3;2~", {Key::del}},
      {"Alt+Left", "\x1b[1;3D", {Key::other}},
      {"Ctrl+Shift+Right", "\x1b[1;6C", {Key::other}},
      {"Ctrl+Alt+Home", "\x1b[1;7H", {Key::other}},
      {"Meta+Up", "\x1b[1;9A", {Key::other}},
      {"Ctrl+Left with kitty's Num Lock bit", "\x1b[1;133D", {Key::ctrl_left}},
      {"Shift+F1", "\x1b[1;2P", {Key::modified_function}},
      {"Ctrl+F3", "\x1b[1;5R", {Key::modified_function}},
      {"Alt+F4", "\x1b[1;3S", {Key::modified_function}},
      {"Ctrl+F5", "\x1b[15;5~", {Key::modified_function}},
      {"Shift+F12", "\x1b[24;2~", {Key::modified_function}},
      {"old xterm Shift+F1", "\x1bO2P", {Key::modified_function}},
      {"old xterm Ctrl+Left", "\x1bO5D", {Key::ctrl_left}},
      {"F13", "\x1b[25~", {Key::modified_function}},
      {"Shift+Tab", "\x1b[Z", {Key::shift_tab}},
      {"kitty Pause", "\x1b[57362u", {Key::pause}},
      {"kitty Pause with modifiers", "\x1b[57362;5u", {Key::pause}},
      {"kitty Pause pressed", "\x1b[57362;1:1u", {Key::pause}},
      {"kitty Pause released", "\x1b[57362;1:3u", {}},
      {"kitty Esc", "\x1b[27u", {byte('\x1b')}},
      {"kitty Enter", "\x1b[13u", {byte('\r')}},
      {"kitty Tab", "\x1b[9u", {byte('\t')}},
      {"kitty Backspace", "\x1b[127u", {byte('\b')}},
      {"kitty Shift+Tab", "\x1b[9;2u", {Key::shift_tab}},
      {"kitty Ctrl+C", "\x1b[99;5u", {byte('\x03')}},
      {"kitty Alt+Enter", "\x1b[13;3u", {Key::other}},
      {"kitty Print Screen", "\x1b[57361u", {Key::other}},
      {"kitty Ctrl+Up", "\x1b[1;5:1A", {Key::pause}},
      {"keypad centre", "\x1b[E", {Key::other}},
      {"keypad digit in application mode", "\x1bOq", {byte('1')}},
      {"keypad minus in application mode", "\x1bOm", {byte('-')}},
      {"keypad Enter in application mode", "\x1bOM", {byte('\r')}},
      {"unknown numbered key", "\x1b[99~", {Key::other}},
      {"modifyOtherKeys form", "\x1b[27;5;13~", {Key::other}},
      {"unknown final", "\x1b[1;5w", {Key::other}},
      {"unknown SS3", "\x1bOe", {Key::other}},
  });
}

// Here the final byte carries the modifier: '$' is Shift, '^' is Ctrl and '@' is both. '$' lies in
// the range of body bytes, so CSI needs its own test for the end of a sequence. CSI 25~ is
// Shift+F3 here and F13 in the xterm table; Key::modified_function covers both.
TEST(KeyDecoder, RxvtKeys) {
  expect_cases_then_z({
      {"CSI 7~ Home", "\x1b[7~", {Key::home}},
      {"CSI 8~ End", "\x1b[8~", {Key::end}},
      {"Ctrl+Left", "\x1bOd", {Key::ctrl_left}},
      {"Ctrl+Right", "\x1bOc", {Key::ctrl_right}},
      {"Ctrl+Up is the pause key", "\x1bOa", {Key::pause}},
      {"Ctrl+Down", "\x1bOb", {Key::other}},
      {"Ctrl+Home", "\x1b[7^", {Key::ctrl_home}},
      {"Ctrl+End", "\x1b[8^", {Key::ctrl_end}},
      {"Ctrl+PgUp", "\x1b[5^", {Key::ctrl_page_up}},
      {"Ctrl+PgDn", "\x1b[6^", {Key::ctrl_page_down}},
      {"Ctrl+Delete", "\x1b[3^", {Key::other}},
      {"Shift+Home", "\x1b[7$", {Key::home}},
      {"Shift+PgDn", "\x1b[6$", {Key::page_down}},
      {"Ctrl+Shift+Home", "\x1b[7@", {Key::other}},
      {"Shift+Up", "\x1b[a", {Key::up}},
      {"Shift+Down", "\x1b[b", {Key::down}},
      {"Shift+Right", "\x1b[c", {Key::right}},
      {"Shift+Left", "\x1b[d", {Key::left}},
      {"Ctrl+F1", "\x1b[11^", {Key::modified_function}},
      {"Ctrl+F12", "\x1b[24^", {Key::modified_function}},
      {"Shift+F3", "\x1b[25~", {Key::modified_function}},
      {"Shift+F10", "\x1b[34~", {Key::modified_function}},
      {"Shift+F11", "\x1b[23$", {Key::modified_function}},
      {"Shift+F12", "\x1b[24$", {Key::modified_function}},
      {"Ctrl+Shift+F1", "\x1b[11@", {Key::modified_function}},
  });
}

// ESC [ [ A takes one state more than other sequences: the second '[' ends an empty CSI body, and
// the letter after it is read in the console_function state. A letter without a key there gives
// Key::other and is consumed, so it is not typed.
TEST(KeyDecoder, LinuxConsoleKeys) {
  expect_cases_then_z({
      {"F1", "\x1b[[A", {Key::f1}},
      {"F2", "\x1b[[B", {Key::f2}},
      {"F3", "\x1b[[C", {Key::f3}},
      {"F4", "\x1b[[D", {Key::f4}},
      {"F5", "\x1b[[E", {Key::f5}},
      {"unknown CSI [ key", "\x1b[[Z", {Key::other}},
      {"F6", "\x1b[17~", {Key::f6}},
      {"Home", "\x1b[1~", {Key::home}},
      {"End", "\x1b[4~", {Key::end}},
      {"Shift+F1 (F13)", "\x1b[25~", {Key::modified_function}},
      {"keypad centre", "\x1b[G", {Key::other}},
  });
}

// Delete and Backspace are single bytes and never enter a sequence; start() tells them apart. In
// ESC O [ the '[' is a final byte, 0x5B, so it ends the SS3 sequence as F12 and does not open a
// CSI. The xterm forms at the end must go on working with the flag set.
TEST(KeyDecoder, PcAnsiKeys) {
  expect_cases_then_z(
      {
          {"Home", "\x1b[H", {Key::home}},
          {"End", "\x1b[K", {Key::end}},
          {"Insert", "\x1b[@", {Key::insert}},
          {"PgUp", "\x1b[V", {Key::page_up}},
          {"PgDn", "\x1b[U", {Key::page_down}},
          {"Delete", "\x7f", {Key::del}},
          {"Backspace", "\b", {byte('\b')}},
          {"F1", "\x1bOP", {Key::f1}},
          {"F4", "\x1bOS", {Key::f4}},
          {"F5", "\x1bOt", {Key::f5}},
          {"F6", "\x1bOu", {Key::f6}},
          {"F7", "\x1bOv", {Key::f7}},
          {"F8", "\x1bOl", {Key::f8}},
          {"F9", "\x1bOw", {Key::f9}},
          {"F10", "\x1bOx", {Key::f10}},
          {"F5 as CSI", "\x1b[15~", {Key::f5}},
          {"F6 as CSI", "\x1b[17~", {Key::f6}},
          {"F12 as CSI", "\x1b[24~", {Key::f12}},
          {"VT100+ F5", "\x1bOT", {Key::f5}},
          {"VT100+ F11", "\x1bOZ", {Key::f11}},
          {"VT100+ F12", "\x1bO[", {Key::f12}},
          {"arrow", "\x1b[A", {Key::up}},
          {"xterm Ctrl+Left", "\x1b[1;5D", {Key::ctrl_left}},
          {"xterm Delete", "\x1b[3~", {Key::del}},
      },
      true);
}

// The same bytes are decoded with the flag off and on. SS3 t, l and x are application keypad keys
// in one reading and F5, F8 and F10 in the other; SS3 y has no function key and stays '9' in both.
TEST(KeyDecoder, PcAnsiKeysChangeOnlyWhatClashes) {
  struct Difference {
    const char* name;
    std::string_view bytes;
    Key xterm;
    Key pc_ansi;
  };
  const Difference differences[] = {
      {"0x7F", "\x7f", byte('\b'), Key::del},
      {"0x08", "\b", byte('\b'), byte('\b')},
      {"SS3 t", "\x1bOt", byte('4'), Key::f5},
      {"SS3 l", "\x1bOl", byte(','), Key::f8},
      {"SS3 x", "\x1bOx", byte('8'), Key::f10},
      {"SS3 y", "\x1bOy", byte('9'), byte('9')},
      {"CSI K", "\x1b[K", Key::end, Key::end},
      {"CSI @", "\x1b[@", Key::insert, Key::insert},
  };
  // Each row needs exactly one key from either setting, so an extra or a lost key fails as well as
  // a wrong one.
  for (const auto& d : differences) {
    SCOPED_TRACE(d.name);
    EXPECT_EQ(decode(d.bytes, false), Keys{d.xterm});
    EXPECT_EQ(decode(d.bytes, true), Keys{d.pc_ansi});
  }
}

// After ESC, a byte below 0x20 gives two keys, Esc and the control key, while 0x7F is above that
// limit and gives one Key::other. The literals are split as "\x1b" "a" because a hex escape takes
// in all hex digits that follow: "\x1ba" would be a single escape and not ESC and 'a'.
TEST(KeyDecoder, ControlBytesAndAltKeys) {
  expect_cases({
      {"NUL", std::string_view("\0", 1), {byte('\0')}},
      {"Ctrl+A", "\x01", {byte('\x01')}},
      {"Ctrl+C", "\x03", {byte('\x03')}},
      {"Backspace 0x08", "\b", {byte('\b')}},
      {"Backspace 0x7F", "\x7f", {byte('\b')}},
      {"Tab", "\t", {byte('\t')}},
      {"LF", "\n", {byte('\n')}},
      {"Enter", "\r", {byte('\r')}},
      {"Ctrl+_", "\x1f", {byte('\x1f')}},
      {"printable ASCII", " ~aZ", {byte(' '), byte('~'), byte('a'), byte('Z')}},
      {"keys in order", "ab\x1b[Ac", {byte('a'), byte('b'), Key::up, byte('c')}},
      {"Alt+a", "\x1b" "a", {Key::alt_letter}},
      {"Alt+Z", "\x1bZ", {Key::alt_letter}},
      {"Alt+1", "\x1b" "1", {Key::alt_digit}},
      {"Alt+0", "\x1b" "0", {Key::alt_digit}},
      {"Alt+minus", "\x1b-", {Key::alt_digit}},
      {"Alt+equals", "\x1b=", {Key::alt_digit}},
      {"Alt+comma", "\x1b,", {Key::other}},
      {"Alt+space", "\x1b ", {Key::other}},
      {"Alt+Backspace", "\x1b\x7f", {Key::other}},
      {"Esc then Enter in one read", "\x1b\r", {byte(27), byte(13)}},
      {"Esc then Ctrl+C in one read", "\x1b\x03", {byte(27), byte(3)}},
      {"Esc then Tab in one read", "\x1b\t", {byte(27), byte(9)}},
      {"Alt+e acute", "\x1b\xc3\xa9", {Key::other}},
      {"Alt+letter then a letter", "\x1bxy", {Key::alt_letter, byte('y')}},
      {"Alt+Shift+O reads as SS3, cut off", "\x1bO", {}},
  });
}

// ESC alone may still be the start of a sequence, so no key may be queued before timeout().
// Afterwards exactly one Esc must come out and nothing may stay held.
TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder(InputCharset::utf8, false);
  decoder.feed(0x1B);
  EXPECT_TRUE(decoder.mid_sequence());
  EXPECT_FALSE(decoder.has_key());
  decoder.timeout();
  EXPECT_FALSE(decoder.mid_sequence());
  ASSERT_TRUE(decoder.has_key());
  EXPECT_EQ(decoder.take_key(), byte('\x1b'));
  EXPECT_FALSE(decoder.has_key());
}

// The same bytes mean different keys depending on where the input pauses: ESC [ A in one burst is
// Up, but with a pause after ESC it is Esc, '[' and 'A'. A pause after ESC [ drops those two bytes
// and leaves 'A'.
TEST(KeyDecoder, TimeoutSplitsOrDropsSequences) {
  struct Timed {
    const char* name;
    std::vector<std::string_view> bursts;  // input goes quiet after each
    Keys keys;
  };
  // In the high byte case 0xC3 can be neither a body byte nor a final byte, so ESC [ 2 is dropped
  // and 0xC3 starts a character; 0xA9 completes it as U+00E9, which is byte 0x82.
  const Timed cases[] = {
      {"ESC, quiet, [", {"\x1b", "["}, {byte('\x1b'), byte('[')}},
      {"ESC, quiet, [A", {"\x1b", "[A"}, {byte('\x1b'), byte('['), byte('A')}},
      {"ESC [, quiet: dropped", {"\x1b["}, {}},
      {"ESC [, quiet, A", {"\x1b[", "A"}, {byte('A')}},
      {"ESC O, quiet, A", {"\x1bO", "A"}, {byte('A')}},
      {"ESC [1;, quiet, x", {"\x1b[1;", "x"}, {byte('x')}},
      {"ESC [[, quiet, A", {"\x1b[[", "A"}, {byte('A')}},
      {"ESC ESC", {"\x1b\x1b"}, {byte('\x1b'), byte('\x1b')}},
      {"ESC ESC [A", {"\x1b\x1b[A"}, {byte('\x1b'), Key::up}},
      {"ESC ESC ESC", {"\x1b\x1b\x1b"}, {byte('\x1b'), byte('\x1b'), byte('\x1b')}},
      {"a new ESC restarts a cut sequence", {"\x1b[1\x1b[B"}, {Key::down}},
      {"a control byte cuts a sequence", {"\x1b[1;\r"}, {byte('\r')}},
      {"a high byte cuts a sequence", {"\x1b[2\xc3\xa9"}, {byte('\x82')}},
      {"timeout with nothing pending", {"a", ""}, {byte('a')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder(InputCharset::utf8, false);
    Keys keys;
    for (const auto burst : c.bursts) {
      for (const char ch : burst) decoder.feed(static_cast<std::uint8_t>(ch));
      // Unlike decode(), this calls timeout() even when nothing is pending; the last case shows
      // that this adds no key.
      decoder.timeout();
      while (decoder.has_key()) keys.push_back(decoder.take_key());
    }
    EXPECT_FALSE(decoder.mid_sequence());
    EXPECT_EQ(keys, c.keys);
  }
}

// One decoder takes a CSI sequence and then a character, so the second half also shows that the
// first left nothing behind. A caller that polls mid_sequence() must see true after each byte but
// the last, or it would not arm its timeout.
TEST(KeyDecoder, MidSequenceUntilTheSequenceEnds) {
  KeyDecoder decoder(InputCharset::utf8, false);
  for (const char c : std::string_view("\x1b[1;5")) {
    decoder.feed(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(decoder.mid_sequence());
    EXPECT_FALSE(decoder.has_key());
  }
  decoder.feed('D');
  EXPECT_FALSE(decoder.mid_sequence());
  EXPECT_EQ(decoder.take_key(), Key::ctrl_left);
  // E2 96 91 is U+2591, the light shade, which is byte 0xB0 in code page 437. No key may appear
  // before the third byte.
  decoder.feed(0xE2);
  decoder.feed(0x96);
  EXPECT_TRUE(decoder.mid_sequence());
  decoder.feed(0x91);
  EXPECT_FALSE(decoder.mid_sequence());
  EXPECT_EQ(decoder.take_key(), byte('\xb0'));
}

// These are sent by the terminal and not typed, so they must give no key. In the second mouse case
// the last payload byte is an ESC; if it were decoded, the 'z' after it would become
// Key::alt_letter. Paste markers vanish, but the text between them is still typed.
TEST(KeyDecoder, RepliesAndReportsAreSwallowed) {
  expect_cases_then_z({
      {"X10 mouse report", "\x1b[M !!", {}},
      {"X10 mouse report with high bytes", "\x1b[M\xff\xc3\x1b", {}},
      {"SGR mouse press", "\x1b[<0;10;5M", {}},
      {"SGR mouse release", "\x1b[<0;10;5m", {}},
      {"urxvt mouse report", "\x1b[32;10;5M", {}},
      {"device attributes", "\x1b[?62;22c", {}},
      {"secondary device attributes", "\x1b[>1;10;0c", {}},
      {"device attributes without marker", "\x1b[62;1c", {}},
      {"cursor position report", "\x1b[12;40R", {}},
      {"cursor position report at row 1, column 1", "\x1b[1;1R", {}},
      {"status report", "\x1b[0n", {}},
      {"mode report", "\x1b[?2004;1$y", {}},
      {"window report", "\x1b[8;25;80t", {}},
      {"focus in", "\x1b[I", {}},
      {"focus out", "\x1b[O", {}},
      {"intermediate byte", "\x1b[2 q", {}},
      {"paste markers around text", "\x1b[200~ab\x1b[201~", {byte('a'), byte('b')}},
  });
}

// The answer to the program's own question (CSI 6n) is taken as that, also
// where it could read as a key (row 1, a modifier-like column); keys typed
// around it stay keys.
TEST(KeyDecoder, AnExpectedPositionReportIsTheAnswerNotAKey) {
  // This local type hides the outer Case and adds the report that should be available afterwards,
  // as row and column.
  struct Case {
    const char* name;
    std::string_view bytes;
    Keys keys;
    std::optional<std::pair<int, int>> report;
  };
  // The first accepted report clears the expectation, so the second one, 1;5R, is read as a key
  // again and gives Ctrl+F3. CSI 24R has a single number and is no position; it falls through to
  // the key lookup, which reads the final R as F3.
  const Case cases[] = {
      {"a screen of 25 by 80", "\x1b[25;80R", {}, std::pair(25, 80)},
      {"row 1 column 5 is no Ctrl+F3 now", "\x1b[1;5R", {}, std::pair(1, 5)},
      {"keys before and after", "a\x1b[24;132Rb", {byte('a'), byte('b')}, std::pair(24, 132)},
      {"only the first report", "\x1b[24;80R\x1b[1;5R", {Key::modified_function}, std::pair(24, 80)},
      {"not a report", "\x1b[24R", {function_key(3)}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder(InputCharset::cp437, true);
    // The expectation has to be set before the bytes are fed, since the choice between report and
    // key is made when the final R arrives.
    decoder.expect_position_report();
    EXPECT_EQ(decode(decoder, c.bytes), c.keys);
    const auto report = decoder.take_position_report();
    // Whether there is a report is settled first, and a mismatch ends the test here, so that
    // *c.report below is not read when it is empty.
    ASSERT_EQ(report.has_value(), c.report.has_value());
    if (report) {
      EXPECT_EQ(std::pair(report->row, report->column), *c.report);
    }
  }
  // Without the expectation the same kind of report gives neither a key nor a position.
  KeyDecoder unasked(InputCharset::utf8, false);
  EXPECT_EQ(decode(unasked, "\x1b[24;80R"), Keys{});
  EXPECT_FALSE(unasked.take_position_report());
}

TEST(KeyDecoder, LongSequencesAreBoundedAndDropped) {
  // The limit counts the bytes between the introducer and the final byte. Lengths of 31, 32 and 33
  // are tried: the 32nd byte fills the buffer, and the 33rd sets the overflow flag that drops the
  // sequence.
  const std::size_t limit = KeyDecoder::max_sequence_length;
  struct Length {
    std::size_t body;
    Keys keys;
  };
  // A body of leading zeros and 11: F1 while it fits, dropped once it does not.
  for (const auto& c : {Length{limit - 1, {Key::f1}}, Length{limit, {Key::f1}}, Length{limit + 1, {}}}) {
    SCOPED_TRACE(c.body);
    // The padding is body - 2 zeros, to leave room for the two digits. Leading zeros do not change
    // the number, so the key stays CSI 11~, F1, at whatever length fits.
    const std::string body = std::string(c.body - 2, '0') + "11";
    EXPECT_EQ(decode("\x1b[" + body + "~"), c.keys);
  }
  // The joined strings are temporaries that live until this call returns, which is long enough for
  // the views in the cases. The first two rows overflow the body, and the 'z' shows that their
  // tails were consumed too. The last two fit within 32 bytes but hold numbers beyond a 32-bit
  // int; they must still give one key.
  expect_cases_then_z({
      {"hundreds of digits", "\x1b[" + std::string(500, '9') + "~", {}},
      {"hundreds of separators", "\x1b[" + std::string(500, ';') + "A", {}},
      {"huge numbers", "\x1b[999999999999999;999999999999999~", {Key::other}},
      {"huge SS3 modifier", "\x1bO99999999999999999999P", {Key::modified_function}},
  });
  // No final byte ever comes, so the timeout in decode() ends the sequence, and none of the 5000
  // digits may come out as a key.
  EXPECT_EQ(decode("\x1b[" + std::string(5000, '1')), Keys{});  // cut off at the end
}

// A character goes from UTF-8 to a code point to its code page 437 byte: C3 A9 is U+00E9 and gives
// 0x82. Glyphs in the control range are split: the smiley (1) and the up arrow (24) come through
// as bytes, while the note would be byte 13, Enter, and is refused. An accepted one equals the
// Ctrl key of the same byte, so the smiley and Ctrl+A are the same Key.
TEST(KeyDecoder, Utf8Characters) {
  expect_cases({
      {"e acute", "\xc3\xa9", {byte('\x82')}},
      {"u umlaut", "\xc3\xbc", {byte('\x81')}},
      {"pound sign", "\xc2\xa3", {byte('\x9c')}},
      {"no-break space", "\xc2\xa0", {byte('\xff')}},
      {"light shade", "\xe2\x96\x91", {byte('\xb0')}},
      {"house is byte 127, a character", "\xe2\x8c\x82", {byte('\x7f')}},
      {"smiley is byte 1, a character", "\xe2\x98\xba", {byte('\x01')}},
      {"up arrow is byte 24, a character", "\xe2\x86\x91", {byte('\x18')}},
      {"euro sign has no byte", "\xe2\x82\xac", {Key::unrepresentable}},
      {"emoji has no byte", "\xf0\x9f\x98\x80", {Key::unrepresentable}},
      {"C1 control has no byte", "\xc2\x85", {Key::unrepresentable}},
      {"heart would be Ctrl+C", "\xe2\x99\xa5", {Key::unrepresentable}},
      {"section sign would be Ctrl+U", "\xc2\xa7", {Key::unrepresentable}},
      {"note would be Enter", "\xe2\x99\xaa", {Key::unrepresentable}},
      {"left arrow would be Esc", "\xe2\x86\x90", {Key::unrepresentable}},
      {"inverse bullet would be Backspace", "\xe2\x97\x98", {Key::unrepresentable}},
      {"text", "a\xc3\xa9z", {byte('a'), byte('\x82'), byte('z')}},
  });
}

// The number of bad keys follows from how far a form was valid. E2 96 is a sound beginning, so
// with 'z' after it the two bytes give one bad key. In E0 80 AF the 80 may not follow E0, so E0
// fails alone and 80 and AF are strays: three bad keys. The byte that breaks a form is decoded
// again, which is why the 'z', the Enter and the Up survive.
TEST(KeyDecoder, InvalidUtf8NeverGivesAByteKey) {
  const Key bad = Key::unrepresentable;
  expect_cases({
      {"stray continuation", "\x80z", {bad, byte('z')}},
      {"two stray continuations", "\x80\xbf", {bad, bad}},
      {"never a lead byte", "\xff\xfe\xf5", {bad, bad, bad}},
      {"overlong slash, two bytes", "\xc0\xaf", {bad, bad}},
      {"overlong, three bytes", "\xe0\x80\xaf", {bad, bad, bad}},
      {"overlong, four bytes", "\xf0\x80\x80\xaf", {bad, bad, bad, bad}},
      {"surrogate", "\xed\xa0\x80", {bad, bad, bad}},
      {"above U+10FFFF", "\xf4\x90\x80\x80", {bad, bad, bad, bad}},
      {"cut off by a letter", "\xe2\x96z", {bad, byte('z')}},
      {"cut off by a sequence", "\xc3\x1b[A", {bad, Key::up}},
      {"cut off by a control byte", "\xe2\r", {bad, byte('\r')}},
      {"cut off by a new lead byte", "\xe2\xc3\xa9", {bad, byte('\x82')}},
      {"cut off by the timeout", "\xf0\x9f\x98", {bad}},
  });
}

// With this character set no high byte opens a character, so C0 AF is two keys. Alt with a high
// byte still gives Key::other, and the 'z' after it shows that the pending Alt was used up by that
// one character.
TEST(KeyDecoder, Cp437InputTakesHighBytesAsTheyAre) {
  expect_cases(
      {
          {"high bytes", "\x82\x9b\xb0\xff", {byte('\x82'), byte('\x9b'), byte('\xb0'), byte('\xff')}},
          {"what would be invalid UTF-8", "\xc0\xaf", {byte('\xc0'), byte('\xaf')}},
          {"Backspace", "\x7f", {byte('\b')}},
          {"sequences", "\x1b[B\x1bOP", {Key::down, Key::f1}},
          {"Alt with a high byte", "\x1b\x82z", {Key::other, byte('z')}},
      },
      false, InputCharset::cp437);
  // 0xE2 would be a lead byte in UTF-8; here its key must be ready at once, with nothing held and
  // no timeout needed.
  KeyDecoder decoder(InputCharset::cp437, true);
  decoder.feed(0xE2);
  EXPECT_FALSE(decoder.mid_sequence());
  EXPECT_EQ(decoder.take_key(), byte('\xe2'));
}

// A board's caller: Backspace as 0x7F from most telnet clients, Enter as
// CR NUL from a board that relays telnet to a pseudo-terminal unchanged.
TEST(KeyDecoder, DoorCallersKeys) {
  const Key enter = byte('\r');
  const Key nul = byte('\0');
  const struct {
    const char* name;
    // One element is what one read delivers; end_of_burst() follows each of them.
    std::vector<std::string_view> bursts;
    Keys keys;
  } cases[] = {
      {"0x7F is Backspace", {"\x7f"}, {byte('\b')}},
      {"0x08 is Backspace", {"\b"}, {byte('\b')}},
      {"Delete is CSI 3 ~", {"\x1b[3~"}, {Key::del}},
      {"CR NUL is one Enter", {std::string_view("a\r\0b", 4)}, {byte('a'), enter, byte('b')}},
      {"CR NUL across two reads", {"a\r", std::string_view("\0", 1)}, {byte('a'), enter}},
      {"CR LF keeps its LF", {"\r\n"}, {enter, byte('\n')}},
      {"a NUL elsewhere is a key", {std::string_view("\0a\0", 3)}, {nul, byte('a'), nul}},
      {"only the first NUL after a CR", {std::string_view("\r\0\0", 3)}, {enter, nul}},
      {"a NUL after a key after a CR", {std::string_view("\rx\0", 3)}, {enter, byte('x'), nul}},
      {"a NUL after Esc then CR", {std::string_view("\x1b\r\0", 3)}, {byte('\x1b'), enter}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // PC ANSI keys are switched on together with door_caller to show that the caller's 0x7F stays
    // Backspace even then.
    KeyDecoder decoder(InputCharset::cp437, true, true);
    for (const auto burst : c.bursts) {
      for (const char ch : burst) decoder.feed(static_cast<std::uint8_t>(ch));
      // The end of a burst must not forget a CR: in the case across two reads the NUL comes in the
      // next burst and still belongs to that Enter.
      decoder.end_of_burst();
    }
    Keys keys;
    while (decoder.has_key()) keys.push_back(decoder.take_key());
    EXPECT_EQ(keys, c.keys);
  }
  // Not a door caller: as ever, 0x7F is Delete on PC ANSI keys and a NUL after CR is a key.
  EXPECT_EQ(decode("\x7f", true, InputCharset::cp437), Keys{Key::del});
  // The parentheses around Keys{enter, nul} are needed because the preprocessor would otherwise
  // split the macro's arguments at the comma within the braces.
  EXPECT_EQ(decode(std::string_view("\r\0", 2), true, InputCharset::cp437), (Keys{enter, nul}));
}

// A code page 437 caller whose board may pass on UTF-8 keys: a whole UTF-8
// character within one burst is that character, everything else the code
// page 437 bytes it is.
TEST(KeyDecoder, Cp437OrUtf8TakesWholeUtf8CharactersInABurst) {
  // The bytes C3 AB are one character when they share a burst and two code page 437 characters
  // when a read divides them. In E2 C3 A9 the C3 cannot continue E2, so E2 comes out as its own
  // byte and C3 A9 is then decoded as 0x82. A complete character that has no usable byte stays one
  // Key::unrepresentable and does not fall back to its bytes.
  const struct {
    const char* name;
    std::vector<std::string_view> bursts;
    Keys keys;
  } cases[] = {
      {"Zo\u00eb", {"Zo\xc3\xab"}, {byte('Z'), byte('o'), byte('\x89')}},
      {"three bytes", {"\xe2\x96\x91"}, {byte('\xb0')}},
      {"no byte in 437: the bell", {"\xe2\x82\xac"}, {Key::unrepresentable}},
      {"a byte that would be Ctrl+C", {"\xe2\x99\xa5"}, {Key::unrepresentable}},
      {"code page 437 high bytes", {"\x82\x94z"}, {byte('\x82'), byte('\x94'), byte('z')}},
      {"a lead byte cut off by a letter", {"\xc3z"}, {byte('\xc3'), byte('z')}},
      {"a lead byte at the end of a burst", {"\xc3", "\xab"}, {byte('\xc3'), byte('\xab')}},
      {"a three-byte form cut by a burst", {"\xe2\x96", "\x91"}, {byte('\xe2'), byte('\x96'), byte('\x91')}},
      {"an overlong form", {"\xc0\xaf"}, {byte('\xc0'), byte('\xaf')}},
      {"a surrogate", {"\xed\xa0\x80"}, {byte('\xed'), byte('\xa0'), byte('\x80')}},
      {"a lead byte then a sequence", {"\xc3\x1b[A"}, {byte('\xc3'), Key::up}},
      {"two lead bytes then a character", {"\xe2\xc3\xa9"}, {byte('\xe2'), byte('\x82')}},
      {"a stray continuation", {"\xab"}, {byte('\xab')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder(InputCharset::cp437_or_utf8, true, true);
    Keys keys;
    for (const auto burst : c.bursts) {
      for (const char ch : burst) decoder.feed(static_cast<std::uint8_t>(ch));
      decoder.end_of_burst();
      // This holds because no burst in the table ends inside an escape sequence; end_of_burst()
      // would leave such a sequence open.
      EXPECT_FALSE(decoder.mid_sequence()) << "nothing held past a burst";
    }
    while (decoder.has_key()) keys.push_back(decoder.take_key());
    EXPECT_EQ(keys, c.keys);
  }
  // The quiet that ends a sequence also gives held bytes back as code page 437.
  KeyDecoder decoder(InputCharset::cp437_or_utf8, true, true);
  // end_of_burst() is left out on purpose here, so that the lead byte is still held when timeout()
  // is called.
  decoder.feed(0xC3);
  ASSERT_TRUE(decoder.mid_sequence());
  decoder.timeout();
  EXPECT_EQ(decoder.take_key(), byte('\xc3'));
}

// Key::other is also what an unknown key gives, so the result alone does not tell an empty queue
// from a real key; has_key() does.
TEST(KeyDecoder, TakeKeyWithNothingQueued) {
  KeyDecoder decoder(InputCharset::utf8, false);
  EXPECT_FALSE(decoder.has_key());
  EXPECT_EQ(decoder.take_key(), Key::other);
}

}  // namespace
}  // namespace qevnet::codec
