#include "codec/telnet_link.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace qevnet::codec {
namespace {

// The protocol's bytes, written out here rather than taken from the library.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249,
              AYT = 246, IP = 244, NOP = 241, SE = 240;
constexpr int BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34,
              NEW_ENVIRON = 39, COMPRESS = 85, COMPRESS2 = 86;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int value : values) out.push_back(static_cast<char>(value));
  return out;
}

std::string hex(std::string_view text) {
  std::string out;
  char buffer[4];
  for (const char c : text) {
    std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned char>(c));
    out += buffer;
  }
  return out;
}

struct Exchange {
  std::string data;
  std::string replies;
};

// Feeds `input` in pieces cut at `cuts` (offsets, ascending), collecting the
// data and the replies.
Exchange feed(TelnetLink& link, std::string_view input, const std::vector<std::size_t>& cuts = {}) {
  Exchange result;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    result.data += link.receive(input.substr(from, cut - from));
    result.replies += link.take_replies();
    from = cut;
  }
  result.data += link.receive(input.substr(from));
  result.replies += link.take_replies();
  return result;
}

Exchange feed_fresh(std::string_view input, const std::vector<std::size_t>& cuts = {}) {
  TelnetLink link;
  return feed(link, input, cuts);
}

struct Case {
  const char* name;
  std::string input;
  std::string data;
  std::string replies;
};

const std::vector<Case>& receive_cases() {
  static const std::string plain_bytes = [] {
    std::string all;
    for (int b = 1; b < 255; ++b) {
      if (b != '\r' && b != '\n') all.push_back(static_cast<char>(b));
    }
    return all;
  }();
  static const std::vector<Case> cases = {
      {"plain text", "hello", "hello", ""},
      {"every byte but IAC, CR, LF and NUL", plain_bytes, plain_bytes, ""},
      {"IAC IAC is byte 255", "a" + bytes({IAC, IAC}) + "b", "a\xff" "b", ""},
      {"two bytes 255", bytes({IAC, IAC, IAC, IAC}), "\xff\xff", ""},
      {"CR LF is one CR", "a\r\nb", "a\rb", ""},
      {"CR NUL is one CR", std::string("a\r\0b", 4), "a\rb", ""},
      {"CR alone stays", "a\rb", "a\rb", ""},
      {"CR CR LF", "\r\r\n", "\r\r", ""},
      {"LF alone stays", "a\nb", "a\nb", ""},
      {"NUL alone stays", std::string("a\0b", 3), std::string("a\0b", 3), ""},
      {"CR LF LF", "\r\n\n", "\r\n", ""},
      {"the caller's answers to the board are not answered",
       "ab" + bytes({IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, SGA}) + "cd", "abcd", ""},
      {"the caller refusing the board's options is not answered",
       bytes({IAC, DONT, ECHO, IAC, DONT, SGA, IAC, WONT, SGA}), "", ""},
      {"the caller offering to echo is refused", "x" + bytes({IAC, WILL, ECHO}) + "y", "xy",
       bytes({IAC, DONT, ECHO})},
      {"options the door does not know are refused",
       bytes({IAC, WILL, TTYPE, IAC, WILL, NAWS, IAC, DO, TTYPE, IAC, WILL, NEW_ENVIRON, IAC, DO,
              LINEMODE}),
       "",
       bytes({IAC, DONT, TTYPE, IAC, DONT, NAWS, IAC, WONT, TTYPE, IAC, DONT, NEW_ENVIRON, IAC,
              WONT, LINEMODE})},
      {"binary is accepted both ways", bytes({IAC, DO, BINARY, IAC, WILL, BINARY}), "",
       bytes({IAC, WILL, BINARY, IAC, DO, BINARY})},
      {"refusing what the door never asked for is not answered",
       bytes({IAC, WONT, NAWS, IAC, DONT, TTYPE, IAC, WONT, BINARY}), "", ""},
      {"a subnegotiation is dropped",
       "a" + bytes({IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE}) + "b", "ab", ""},
      {"a subnegotiation with IAC IAC and CR LF in it is dropped",
       "a" + bytes({IAC, SB, TTYPE, 0, 'x', IAC, IAC, '\r', '\n', 'y', IAC, SE}) + "b", "ab", ""},
      {"an empty subnegotiation is dropped", "a" + bytes({IAC, SB, NAWS, IAC, SE}) + "b", "ab", ""},
      {"other commands are dropped",
       "a" + bytes({IAC, NOP}) + "b" + bytes({IAC, GA}) + "c" + bytes({IAC, AYT, IAC, IP}) + "d",
       "abcd", ""},
      {"a negotiation between CR and LF", "a\r" + bytes({IAC, DO, ECHO}) + "\nb", "a\rb", ""},
      {"a subnegotiation between CR and LF", "a\r" + bytes({IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE}) + "\nb",
       "a\rb", ""},
      {"a subnegotiation of option 255 with SB and SE in its data",
       "a" + bytes({IAC, SB, IAC, SB, SE, IAC, IAC, 'x', IAC, SE}) + "b", "ab", ""},
      {"a subnegotiation cut short by a command: the command is read",
       "a" + bytes({IAC, SB, TTYPE, 0, 'x', IAC, WILL, NAWS}) + "b", "ab", bytes({IAC, DONT, NAWS})},
      {"a subnegotiation cut short by IAC SB: the second is read",
       "a" + bytes({IAC, SB, TTYPE, 'x', IAC, SB, NAWS, 0, 80, IAC, SE}) + "b", "ab", ""},
      {"a negotiation of option 255", "a" + bytes({IAC, WILL, IAC}) + "b", "ab", bytes({IAC, DONT, IAC})},
      {"compression offered by the caller is refused",
       bytes({IAC, WILL, COMPRESS2, IAC, WILL, COMPRESS, IAC, DO, COMPRESS2}), "",
       bytes({IAC, DONT, COMPRESS2, IAC, DONT, COMPRESS, IAC, WONT, COMPRESS2})},
  };
  return cases;
}

TEST(TelnetLinkReceive, TakesTheProtocolOutOfTheData) {
  for (const auto& c : receive_cases()) {
    SCOPED_TRACE(c.name);
    const Exchange got = feed_fresh(c.input);
    EXPECT_EQ(hex(got.data), hex(c.data));
    EXPECT_EQ(hex(got.replies), hex(c.replies));
  }
}

TEST(TelnetLinkReceive, GivesTheSameWhereverTheInputIsCut) {
  for (const auto& c : receive_cases()) {
    SCOPED_TRACE(c.name);
    for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      const Exchange got = feed_fresh(c.input, {cut});
      EXPECT_EQ(hex(got.data), hex(c.data));
      EXPECT_EQ(hex(got.replies), hex(c.replies));
    }
    std::vector<std::size_t> every_byte;
    for (std::size_t cut = 1; cut < c.input.size(); ++cut) every_byte.push_back(cut);
    SCOPED_TRACE("one byte at a time");
    const Exchange got = feed_fresh(c.input, every_byte);
    EXPECT_EQ(hex(got.data), hex(c.data));
    EXPECT_EQ(hex(got.replies), hex(c.replies));
  }
}

TEST(TelnetLinkReceive, TypingGoesOnAroundNegotiations) {
  // Keys before, between and after a burst of negotiation, over several
  // reads, on one link: the link keeps no state that shows up as data.
  TelnetLink link;
  EXPECT_EQ(link.receive("Ada"), "Ada");
  EXPECT_EQ(link.receive(bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0})), "");
  EXPECT_EQ(link.receive(bytes({25, IAC, SE}) + " Love"), " Love");
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, DONT, NAWS})));
  EXPECT_EQ(link.receive("lace\r"), "lace\r");
  EXPECT_EQ(link.receive(std::string("\0", 1)), "");
  EXPECT_EQ(link.receive("\r"), "\r");
  EXPECT_EQ(link.receive("\n"), "");
  EXPECT_EQ(link.take_replies(), "");
}

// A peer that agrees to everything it is told, answering every negotiation
// (even an answer): the kind that loops with a door that did the same.
std::string agreeing_answers(std::string_view replies) {
  std::string answers;
  for (std::size_t at = 0; at + 3 <= replies.size(); at += 3) {
    EXPECT_EQ(static_cast<unsigned char>(replies[at]), IAC) << "not a negotiation: " << hex(replies);
    const int command = static_cast<unsigned char>(replies[at + 1]);
    const int option = static_cast<unsigned char>(replies[at + 2]);
    const int answer = command == WILL ? DO : command == DO ? WILL : command == WONT ? DONT : WONT;
    answers += bytes({IAC, answer, option});
  }
  return answers;
}

TEST(TelnetLinkReceive, NegotiationsDieOutWithAPeerThatAnswersEverything) {
  struct LoopCase {
    const char* name;
    std::string opening;
  };
  const LoopCase cases[] = {
      {"binary asked for", bytes({IAC, DO, BINARY, IAC, WILL, BINARY})},
      {"unknown options offered", bytes({IAC, WILL, NAWS, IAC, WILL, TTYPE, IAC, DO, LINEMODE})},
      {"echo turned off and on", bytes({IAC, DONT, ECHO, IAC, DO, ECHO})},
      {"echo offered by the caller", bytes({IAC, WILL, ECHO})},
      {"the same option over and over", bytes({IAC, DO, SGA, IAC, DO, SGA, IAC, DO, SGA, IAC, WILL,
                                               SGA, IAC, WILL, SGA, IAC, DO, ECHO, IAC, DO, ECHO})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetLink link;
    std::string to_door = c.opening;
    int rounds = 0;
    for (; !to_door.empty() && rounds < 10; ++rounds) {
      EXPECT_EQ(link.receive(to_door), "");
      to_door = agreeing_answers(link.take_replies());
    }
    EXPECT_LE(rounds, 2) << "still negotiating: " << hex(to_door);
  }
}

TEST(TelnetLinkReceive, RepeatedRequestsForWhatIsOnGetNoAnswer) {
  TelnetLink link;
  link.receive(bytes({IAC, DO, BINARY}));
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, WILL, BINARY})));
  for (int i = 0; i < 3; ++i) {
    link.receive(bytes({IAC, DO, BINARY, IAC, DO, ECHO, IAC, WILL, SGA}));
    EXPECT_EQ(hex(link.take_replies()), "");
  }
  // Turned off, the option is answered once more when asked for again.
  link.receive(bytes({IAC, DONT, BINARY}));
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, WONT, BINARY})));
  link.receive(bytes({IAC, DO, BINARY}));
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, WILL, BINARY})));
}

TEST(TelnetLinkReceive, DropsASubnegotiationWholeWhateverItsLength) {
  // Longer than any buffer the protocol library keeps for one.
  for (const std::size_t length : {16383u, 16384u, 16385u, 20000u, 100000u}) {
    SCOPED_TRACE("data bytes: " + std::to_string(length));
    std::string long_one = bytes({IAC, SB, TTYPE});
    for (std::size_t at = 0; at < length; ++at) long_one.push_back(at % 7 == 0 ? '\r' : 'A');
    long_one += bytes({IAC, SE});
    const std::string input = "x" + long_one + "y" + bytes({IAC, WILL, NAWS});
    for (const std::size_t piece : {input.size(), std::size_t{4096}, std::size_t{1}}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      std::vector<std::size_t> cuts;
      for (std::size_t cut = piece; cut < input.size(); cut += piece) cuts.push_back(cut);
      const Exchange got = feed_fresh(input, cuts);
      EXPECT_EQ(got.data, "xy");
      EXPECT_EQ(hex(got.replies), hex(bytes({IAC, DONT, NAWS})));
    }
  }
}

std::string deflated(std::string_view text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size,
                     reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())),
            Z_OK);
  out.resize(size);
  return out;
}

std::string from_hex(std::string_view digits) {
  std::string out;
  for (std::size_t at = 0; at + 1 < digits.size(); at += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(digits.substr(at, 2)), nullptr, 16)));
  }
  return out;
}

// A caller's input that once crashed the protocol library inside its
// decompression: a compression marker that it took for one, over a zlib
// stream whose inflated bytes hold another, and so on.
const std::string nested_compression = from_hex(
    "8dfffa56fffa085b00ff0000ffffffffffffffff8200fffa2400ff00000ffbfffa2400ff0000fbfffa2400ff00fa"
    "fbfffa2400ff0000fbfffa2400ff00fa007fff00fafbfffa2400ff0000fbfffa2400ff00fffa2400ff00fbffffff"
    "fffa2400ff00fac700fffa2400ff00fa003400ff6fffffff62fdfd");

TEST(TelnetLinkReceive, ACallersCompressedInputIsNeverRead) {
  struct CompressCase {
    const char* name;
    std::string input;
  };
  // Keys typed while compressing: each one a flush of the same stream.
  std::string compressed_keys;
  for (const char* key : {"n", "a", "m", "e", "\r\n"}) compressed_keys += deflated(key);
  const CompressCase cases[] = {
      {"COMPRESS2 over a long stream", bytes({IAC, SB, COMPRESS2, IAC, SE}) + deflated(std::string(100000, 'x'))},
      {"COMPRESS2 over a bomb of Ctrl+C", bytes({IAC, SB, COMPRESS2, IAC, SE}) + deflated(std::string(50000000, '\3'))},
      {"COMPRESS (the older one, IAC WILL SE)", bytes({IAC, SB, COMPRESS, IAC, WILL, SE}) + deflated("typed")},
      {"COMPRESS2 over compressed keys", bytes({IAC, SB, COMPRESS2, IAC, SE}) + compressed_keys},
      {"a marker cut short", bytes({IAC, SB, COMPRESS2}) + "plain"},
      {"the 119 bytes that crashed the library", nested_compression.substr(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t piece : {c.input.size(), std::size_t{4096}, std::size_t{7}}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      TelnetLink link;
      std::vector<std::size_t> cuts;
      for (std::size_t cut = piece; cut < c.input.size(); cut += piece) cuts.push_back(cut);
      const Exchange got = feed(link, "before" + c.input, cuts);
      EXPECT_EQ(hex(got.data), hex("before"));
      EXPECT_EQ(hex(got.replies), "");
      EXPECT_TRUE(link.skipping());
      // Once the caller has gone quiet, the link reads plain telnet again.
      link.input_went_quiet();
      EXPECT_FALSE(link.skipping());
      EXPECT_EQ(link.receive("after" + bytes({IAC, WILL, NAWS})), "after");
      EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, DONT, NAWS})));
    }
  }
}

TEST(TelnetLinkReceive, TheCrashingInputTypesOnlyTheKeyBeforeIt) {
  // Its first byte comes before any protocol: a caller's key like any other.
  for (std::size_t piece = 1; piece <= nested_compression.size(); ++piece) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    std::vector<std::size_t> cuts;
    for (std::size_t cut = piece; cut < nested_compression.size(); cut += piece) cuts.push_back(cut);
    EXPECT_EQ(hex(feed_fresh(nested_compression, cuts).data), hex("\x8d"));
  }
}

TEST(TelnetLinkReceive, QuietBeforeAnyMarkerChangesNothing) {
  TelnetLink link;
  EXPECT_FALSE(link.skipping());
  EXPECT_EQ(link.receive("a" + bytes({IAC})), "a");
  link.input_went_quiet();
  EXPECT_EQ(link.receive(bytes({IAC}) + "b" + bytes({IAC, SB, NAWS})), "\xff" "b");
  link.input_went_quiet();
  EXPECT_EQ(link.receive(bytes({0, 80, IAC, SE}) + "c"), "c");
}

TEST(TelnetLinkSend, DoublesEveryByte255AndChangesNothingElse) {
  struct SendCase {
    const char* name;
    std::string data;
    std::string wire;
  };
  std::string all;
  std::string all_doubled;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
    all_doubled.push_back(static_cast<char>(b));
    if (b == 255) all_doubled.push_back(static_cast<char>(b));
  }
  const SendCase cases[] = {
      {"nothing", "", ""},
      {"text", "\x1b[2J\x1b[1;1H", "\x1b[2J\x1b[1;1H"},
      {"line ends untouched", std::string("a\r\nb\rc\nd\0", 9), std::string("a\r\nb\rc\nd\0", 9)},
      {"one 255", "\xff", "\xff\xff"},
      {"255 in the middle and at the ends", "\xff" "a\xff\xff" "b\xff", "\xff\xff" "a\xff\xff\xff\xff" "b\xff\xff"},
      {"every byte", all, all_doubled},
  };
  TelnetLink link;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(link.send(c.data)), hex(c.wire));
  }
  EXPECT_EQ(link.take_replies(), "");
}

TEST(TelnetLinkSend, RepliesAreNotMixedIntoSentData) {
  TelnetLink link;
  EXPECT_EQ(link.receive(bytes({IAC, WILL, NAWS})), "");
  EXPECT_EQ(link.send("x"), "x");
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, DONT, NAWS})));
  EXPECT_EQ(link.take_replies(), "");
}

}  // namespace
}  // namespace qevnet::codec
