/*
 * Drives TelnetLink with hand-written wire bytes and compares the data and the replies it gives
 * back with expected bytes. Most receive tests go through feed, which cuts an input into pieces,
 * passes them to one link and gathers both outputs in an Exchange; the table in receive_cases is
 * run whole and then cut at every offset. Service tests first let the link ask its own questions,
 * then play the caller's answers and read the size and terminal type. Replies pile up in a link
 * until take_replies, so a test that ignores them finds them mixed into its next check.
 */
#include "codec/telnet_link.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qevnet::codec {
namespace {

// The protocol's bytes, written out here rather than taken from the library.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249,
              AYT = 246, IP = 244, NOP = 241, SE = 240;
constexpr int BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34,
              NEW_ENVIRON = 39, COMPRESS = 85, COMPRESS2 = 86;

// Takes numbers instead of a literal so that a 0 is kept like any other byte; a C string literal
// turned into a std::string would end there.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int value : values) out.push_back(static_cast<char>(value));
  return out;
}

// The cast to unsigned char keeps a byte above 127 from being widened as a negative number: '\xff'
// prints as "FF " and not as eight digits. Two digits, the space and the final NUL just fill the
// four bytes of the buffer.
std::string hex(std::string_view text) {
  std::string out;
  char buffer[4];
  for (const char c : text) {
    std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned char>(c));
    out += buffer;
  }
  return out;
}

// Data and replies are gathered apart, so an Exchange cannot tell whether a reply came before or
// after a given data byte.
struct Exchange {
  std::string data;
  std::string replies;
};

// Feeds `input` in pieces cut at `cuts` (offsets, ascending), collecting the
// data and the replies. `as_is_skips_receive`: a piece that the link says
// it would receive as it is is taken as it is, as the keyboard takes it.
Exchange feed(TelnetLink& link, std::string_view input, const std::vector<std::size_t>& cuts = {},
              bool as_is_skips_receive = false) {
  Exchange result;
  const auto take = [&](std::string_view piece) {
    if (as_is_skips_receive && link.received_as_is(piece)) {
      result.data += piece;
    } else {
      result.data += link.receive(piece);
    }
    // Replies are taken after each piece, also after one that skipped receive, so they join up in
    // the order the link made them.
    result.replies += link.take_replies();
  };
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // Cuts must ascend and stay within the input: a smaller cut after a larger one would make cut
    // - from wrap round to a huge length, and substr would hand over the whole rest.
    take(input.substr(from, cut - from));
    from = cut;
  }
  // The piece after the last cut; with no cuts it is the whole input.
  take(input.substr(from));
  return result;
}

// Each call makes a new link in the door role, so options settled by one case cannot change the
// replies of the next.
Exchange feed_fresh(std::string_view input, const std::vector<std::size_t>& cuts = {},
                    bool as_is_skips_receive = false) {
  TelnetLink link;
  return feed(link, input, cuts, as_is_skips_receive);
}

struct Case {
  const char* name;
  std::string input;
  std::string data;
  std::string replies;
};

// Built once, on the first call, and shared by the tests that walk it. The expected replies hold
// only for a fresh door link, where ECHO and SGA count as already offered.
const std::vector<Case>& receive_cases() {
  static const std::string plain_bytes = [] {
    std::string all;
    // Values 1 to 254 without CR and LF, 252 bytes in all. NUL is left out because it has a
    // meaning after CR, and has its own cases in the table.
    for (int b = 1; b < 255; ++b) {
      if (b != '\r' && b != '\n') all.push_back(static_cast<char>(b));
    }
    return all;
  }();
  // Inputs with a NUL inside give their length, since the literal would otherwise end at it, and
  // "a\xff" "b" is split because b would be read as another hex digit. In CR CR LF the first CR
  // stands alone and the second takes the LF with it, so two CRs remain. The cases with a command
  // between CR and LF expect the link to remember the CR across that command.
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
    // Compared as hex so that a failure shows control bytes and NULs readably.
    EXPECT_EQ(hex(got.data), hex(c.data));
    EXPECT_EQ(hex(got.replies), hex(c.replies));
  }
}

// An input of n bytes is run with each of its n - 1 single cuts and then byte by byte: "hello"
// gets cuts 1 to 4 and then five pieces. In the second pass an LF that arrives alone after a CR
// must be declined by received_as_is; if it were taken as it is, it would show up as an extra 0A.
TEST(TelnetLinkReceive, GivesTheSameWhereverTheInputIsCut) {
  // Also with the pieces the link would receive as they are taken without
  // it: what they leave behind must make no difference either.
  for (const bool as_is_skips_receive : {false, true}) {
    SCOPED_TRACE(as_is_skips_receive ? "as-is pieces not received" : "every piece received");
    for (const auto& c : receive_cases()) {
      SCOPED_TRACE(c.name);
      for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Exchange got = feed_fresh(c.input, {cut}, as_is_skips_receive);
        EXPECT_EQ(hex(got.data), hex(c.data));
        EXPECT_EQ(hex(got.replies), hex(c.replies));
      }
      std::vector<std::size_t> every_byte;
      // Cutting at every offset splits all commands of a case at once, where a single cut splits
      // at most one.
      for (std::size_t cut = 1; cut < c.input.size(); ++cut) every_byte.push_back(cut);
      SCOPED_TRACE("one byte at a time");
      const Exchange got = feed_fresh(c.input, every_byte, as_is_skips_receive);
      EXPECT_EQ(hex(got.data), hex(c.data));
      EXPECT_EQ(hex(got.replies), hex(c.replies));
    }
  }
}

TEST(TelnetLinkReceive, TypingGoesOnAroundNegotiations) {
  // Keys before, between and after a burst of negotiation, over several
  // reads, on one link: the link keeps no state that shows up as data.
  TelnetLink link;
  EXPECT_EQ(link.receive("Ada"), "Ada");
  // The window size stops one byte short, in the middle of its height, so the link has to carry an
  // open subnegotiation into the next call.
  EXPECT_EQ(link.receive(bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0})), "");
  // The 25 completes the height and IAC SE closes the subnegotiation; the space is the first byte
  // of data again.
  EXPECT_EQ(link.receive(bytes({25, IAC, SE}) + " Love"), " Love");
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, DONT, NAWS})));
  // A CR is given out at once, not held until its partner is known. The NUL or LF that opens the
  // next call is then swallowed, which is why those calls return nothing.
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
  // Walks the replies three bytes at a time, the length of a negotiation. Fewer than three bytes
  // left at the end are ignored.
  for (std::size_t at = 0; at + 3 <= replies.size(); at += 3) {
    if (static_cast<unsigned char>(replies[at + 1]) == SB) {  // the terminal type asked for
      answers += bytes({IAC, SB, TTYPE, 0, 'A', 'N', 'S', 'I', IAC, SE});
      // The question for the terminal type is six bytes long, IAC SB TTYPE 1 IAC SE: three are
      // skipped here and three by the loop's own step.
      at += 3;
      continue;
    }
    EXPECT_EQ(static_cast<unsigned char>(replies[at]), IAC) << "not a negotiation: " << hex(replies);
    const int command = static_cast<unsigned char>(replies[at + 1]);
    const int option = static_cast<unsigned char>(replies[at + 2]);
    // WILL and DO answer each other, and so do WONT and DONT. The last branch is reached for DONT,
    // but also for a byte that is no negotiation at all.
    const int answer = command == WILL ? DO : command == DO ? WILL : command == WONT ? DONT : WONT;
    answers += bytes({IAC, answer, option});
  }
  return answers;
}

// With a door and "binary asked for", round one draws WILL BINARY and DO BINARY, the peer answers
// both, and round two draws nothing, so the loop ends after two rounds.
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
  for (const auto role : {TelnetRole::door, TelnetRole::service}) {
    SCOPED_TRACE(role == TelnetRole::door ? "door" : "service");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      TelnetLink link(role);
      // A service link already has its opening requests waiting here, so the peer's agreement to
      // them arrives together with the case's own opening. A door link has none, and the opening
      // goes alone.
      std::string to_door = c.opening + agreeing_answers(link.take_replies());
      int rounds = 0;
      // The limit of 10 ends the loop when two sides never stop, so that the test fails below
      // instead of hanging.
      for (; !to_door.empty() && rounds < 10; ++rounds) {
        EXPECT_EQ(link.receive(to_door), "");
        to_door = agreeing_answers(link.take_replies());
      }
      EXPECT_LE(rounds, 3) << "still negotiating: " << hex(to_door);
    }
  }
}

TEST(TelnetLinkReceive, RepeatedRequestsForWhatIsOnGetNoAnswer) {
  TelnetLink link;
  link.receive(bytes({IAC, DO, BINARY}));
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, WILL, BINARY})));
  for (int i = 0; i < 3; ++i) {
    // BINARY was switched on just above; ECHO and SGA count as on from the start in a door. None
    // of the three requests changes a state, so none may draw a reply.
    link.receive(bytes({IAC, DO, BINARY, IAC, DO, ECHO, IAC, WILL, SGA}));
    EXPECT_EQ(hex(link.take_replies()), "");
  }
  // Turned off, the option is answered once more when asked for again.
  link.receive(bytes({IAC, DONT, BINARY}));
  // The caller's DONT turns off an option that was on, and such a change is confirmed once with
  // WONT.
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, WONT, BINARY})));
  link.receive(bytes({IAC, DO, BINARY}));
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, WILL, BINARY})));
}

TEST(TelnetLinkReceive, DropsASubnegotiationWholeWhateverItsLength) {
  // Longer than any buffer the protocol library keeps for one.
  for (const std::size_t length : {16383u, 16384u, 16385u, 20000u, 100000u}) {
    SCOPED_TRACE("data bytes: " + std::to_string(length));
    std::string long_one = bytes({IAC, SB, TTYPE});
    // Every seventh byte, from the first on, is a CR, so that leaked bytes would also disturb the
    // joining of line ends.
    for (std::size_t at = 0; at < length; ++at) long_one.push_back(at % 7 == 0 ? '\r' : 'A');
    long_one += bytes({IAC, SE});
    // The y and the offer of NAWS after the long subnegotiation show that the link reads both data
    // and commands again right behind its end.
    const std::string input = "x" + long_one + "y" + bytes({IAC, WILL, NAWS});
    for (const std::size_t piece : {input.size(), std::size_t{4096}, std::size_t{1}}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      std::vector<std::size_t> cuts;
      // The input is ten bytes longer than its data. With 16384 data bytes and pieces of 4096 the
      // cuts fall at 4096, 8192, 12288 and 16384, which leaves a last piece of 10 bytes.
      for (std::size_t cut = piece; cut < input.size(); cut += piece) cuts.push_back(cut);
      const Exchange got = feed_fresh(input, cuts);
      EXPECT_EQ(got.data, "xy");
      EXPECT_EQ(hex(got.replies), hex(bytes({IAC, DONT, NAWS})));
    }
  }
}

// compressBound gives room for the worst case; compress then writes the real length back into
// size, and the string is cut down to it.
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
  // Reads two digits per byte; an odd digit at the end is ignored, and std::stoi throws when a
  // pair does not begin with a hex digit.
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
  // The marker cut short has no IAC SE, yet "plain" must not come out: skipping begins with the
  // option byte, not with the end of the subnegotiation. The last case drops its first byte
  // because that one is ordinary data and would be added to "before".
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
      // These offsets are counted without the "before" that feed gets in front. In pieces of 7 the
      // first one holds "before" and the IAC of the marker, so the marker itself arrives split.
      for (std::size_t cut = piece; cut < c.input.size(); cut += piece) cuts.push_back(cut);
      const Exchange got = feed(link, "before" + c.input, cuts);
      EXPECT_EQ(hex(got.data), hex("before"));
      EXPECT_EQ(hex(got.replies), "");
      // Skipping outlasts the whole input, however it was cut; only input_went_quiet ends it.
      EXPECT_TRUE(link.skipping());
      // Once the caller has gone quiet, the link reads plain telnet again.
      link.input_went_quiet();
      EXPECT_FALSE(link.skipping());
      // The offer of NAWS is answered as on a fresh link, so nothing of the skipped bytes was
      // taken for a negotiation or left half read.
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

// Quiet may be reported at a moment when the link is not skipping. It must then leave a half-read
// command alone, here once after a lone IAC and once inside a subnegotiation.
TEST(TelnetLinkReceive, QuietBeforeAnyMarkerChangesNothing) {
  TelnetLink link;
  EXPECT_FALSE(link.skipping());
  EXPECT_EQ(link.receive("a" + bytes({IAC})), "a");
  link.input_went_quiet();
  // The first IAC completes the pair begun in the call before and gives one byte 255. Had the
  // quiet reset the link, this IAC would have started a command with b.
  EXPECT_EQ(link.receive(bytes({IAC}) + "b" + bytes({IAC, SB, NAWS})), "\xff" "b");
  link.input_went_quiet();
  EXPECT_EQ(link.receive(bytes({0, 80, IAC, SE}) + "c"), "c");
}

// The service: the link asks for itself, and reads the caller's answers.
const std::string service_opening = bytes({IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, NAWS, IAC, DO, TTYPE});
const std::string ttype_send = bytes({IAC, SB, TTYPE, 1, IAC, SE});

// The 0 says that a name follows, where the 1 in ttype_send asks for one. The name goes in
// undoubled, so it must not hold a byte 255.
std::string ttype_is(std::string_view name) {
  return bytes({IAC, SB, TTYPE, 0}) + std::string(name) + bytes({IAC, SE});
}

TEST(TelnetLinkService, AsksForEchoCharacterModeWindowSizeAndTerminalType) {
  TelnetLink link(TelnetRole::service);
  EXPECT_EQ(hex(link.take_replies()), hex(service_opening));
  EXPECT_FALSE(link.caller_described());
  // A client's usual answer, in one piece: agreements are not answered
  // again; agreeing to tell the terminal type gets the question.
  const std::string agreed = bytes({IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, SGA, IAC, WILL, NAWS, IAC, SB, NAWS,
                                    0, 132, 0, 43, IAC, SE, IAC, WILL, TTYPE});
  EXPECT_EQ(link.receive("x" + agreed + "y"), "xy");
  // The link had offered SGA for its own side only, so the caller's WILL SGA is a new offer and
  // gets DO SGA. The other agreements answer requests and get nothing, except that WILL TTYPE
  // brings the question.
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, DO, SGA}) + ttype_send));
  EXPECT_FALSE(link.caller_described()) << "the terminal type is still to come";
  EXPECT_EQ(link.receive(ttype_is("XTERM-256COLOR")), "");
  EXPECT_TRUE(link.caller_described());
  EXPECT_EQ(link.terminal_type(), "xterm-256color");
  ASSERT_TRUE(link.window_size());
  // The wire gives the width first and the height second, two bytes each with the high one in
  // front: 0, 132 is 132 columns and 0, 43 is 43 rows.
  EXPECT_EQ(link.window_size()->rows, 43);
  EXPECT_EQ(link.window_size()->columns, 132);
  // Asked once only; a second answer (a client's next type) changes nothing.
  EXPECT_EQ(link.receive(bytes({IAC, WILL, TTYPE}) + ttype_is("VT100")), "");
  EXPECT_EQ(link.terminal_type(), "xterm-256color");
  EXPECT_EQ(hex(link.take_replies()), "");
}

TEST(TelnetLinkService, ACallerThatWillNotSayIsDescribedWithoutASizeOrType) {
  TelnetLink link(TelnetRole::service);
  link.take_replies();
  EXPECT_EQ(link.receive(bytes({IAC, WONT, NAWS})), "");
  EXPECT_FALSE(link.caller_described());
  // This settles the second question; the refusal of ECHO plays no part in caller_described.
  EXPECT_EQ(link.receive(bytes({IAC, WONT, TTYPE, IAC, DONT, ECHO})), "");
  EXPECT_TRUE(link.caller_described());
  EXPECT_EQ(link.window_size(), std::nullopt);
  EXPECT_EQ(link.terminal_type(), std::nullopt);
  EXPECT_EQ(hex(link.take_replies()), "") << "a refusal of what was asked is not answered";
  // Sent without being asked, the terminal type is not taken.
  EXPECT_EQ(link.receive(ttype_is("ANSI")), "");
  EXPECT_EQ(link.terminal_type(), std::nullopt);
}

TEST(TelnetLinkService, TakesOnlyWindowSizesAndTerminalTypesThatCanBeUsed) {
  struct SizeCase {
    const char* name;
    std::string data;
    std::optional<std::pair<int, int>> size;  // rows, columns
  };
  // The limit is met exactly: 0x27 0x0F is 39 * 256 + 15 = 9999, and 0x27 0x10 is one more and
  // refused. The doubled IAC counts as one byte, so that case still has the four bytes a size
  // needs. The pairs hold rows first, the reverse of the wire.
  const SizeCase sizes[] = {
      {"80x25", bytes({0, 80, 0, 25}), std::pair{25, 80}},
      {"255 columns, doubled on the wire", bytes({0, IAC, IAC, 0, 50}), std::pair{50, 255}},
      {"9999x9999", bytes({0x27, 0x0F, 0x27, 0x0F}), std::pair{9999, 9999}},
      {"10000 columns", bytes({0x27, 0x10, 0, 25}), std::nullopt},
      {"no width known", bytes({0, 0, 0, 25}), std::nullopt},
      {"no height known", bytes({0, 80, 0, 0}), std::nullopt},
      {"three bytes", bytes({0, 80, 25}), std::nullopt},
      {"five bytes", bytes({0, 80, 0, 25, 0}), std::nullopt},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.name);
    TelnetLink link(TelnetRole::service);
    // WONT TTYPE answers the other question, so caller_described depends on the size alone. The
    // size is taken even though no WILL NAWS came before it.
    link.receive(bytes({IAC, SB, NAWS}) + c.data + bytes({IAC, SE, IAC, WONT, TTYPE}));
    EXPECT_TRUE(link.caller_described()) << "a size that cannot be used is still an answer";
    const auto got = link.window_size();
    // WindowSize has no comparison of its own, so it is turned into a pair first.
    EXPECT_EQ(got ? std::optional(std::pair{got->rows, got->columns}) : std::nullopt, c.size);
  }
  struct TypeCase {
    const char* name;
    std::string wire;
    std::optional<std::string> type;
  };
  // 40 and 41 characters lie on either side of the longest name allowed. One forbidden byte
  // rejects the whole name; it is not cleaned or shortened.
  const TypeCase types[] = {
      {"upper case", ttype_is("ANSI"), "ansi"},
      {"every allowed sign", ttype_is("Xterm_2.0/a+b-c"), "xterm_2.0/a+b-c"},
      {"40 characters", ttype_is(std::string(40, 'x')), std::string(40, 'x')},
      {"41 characters", ttype_is(std::string(41, 'x')), std::nullopt},
      {"empty", ttype_is(""), std::nullopt},
      {"an escape sequence in it", ttype_is("xterm\x1b[2J"), std::nullopt},
      {"a space in it", ttype_is("vt 100"), std::nullopt},
      {"an 8-bit byte", ttype_is("caf\xc3\xa9"), std::nullopt},
      {"SEND instead of IS", bytes({IAC, SB, TTYPE, 1, 'x', IAC, SE}), std::nullopt},
      {"a subnegotiation longer than is kept", ttype_is(std::string(5000, 'x')), std::nullopt},
  };
  for (const auto& c : types) {
    SCOPED_TRACE(c.name);
    TelnetLink link(TelnetRole::service);
    // The link takes a terminal type only after the caller agreed with WILL TTYPE, so the
    // agreement has to come before the name.
    link.receive(bytes({IAC, WONT, NAWS, IAC, WILL, TTYPE}) + c.wire);
    EXPECT_TRUE(link.caller_described());
    EXPECT_EQ(link.terminal_type(), c.type);
  }
}

TEST(TelnetLinkService, AResizedWindowIsToldOnce) {
  TelnetLink link(TelnetRole::service);
  EXPECT_EQ(link.take_window_size_change(), std::nullopt);
  // The low byte of the height is still missing, so there is no size to tell yet.
  link.receive(bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0}));
  EXPECT_EQ(link.take_window_size_change(), std::nullopt) << "not whole yet";
  link.receive(bytes({25, IAC, SE}));
  auto change = link.take_window_size_change();
  ASSERT_TRUE(change);
  EXPECT_EQ(change->rows, 25);
  EXPECT_EQ(link.take_window_size_change(), std::nullopt);
  link.receive(bytes({IAC, SB, NAWS, 0, 100, 0, 30, IAC, SE}));
  change = link.take_window_size_change();
  ASSERT_TRUE(change);
  EXPECT_EQ(change->columns, 100);
  EXPECT_EQ(change->rows, 30);
}

TEST(TelnetLinkService, ADoorsLinkAsksNothingAndTakesNoSize) {
  TelnetLink link(TelnetRole::door);
  EXPECT_EQ(link.take_replies(), "");
  // Having refused NAWS, the door also drops the size that the caller sends without waiting for
  // the answer.
  link.receive(bytes({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, IAC, WILL, TTYPE}));
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, DONT, NAWS, IAC, DONT, TTYPE})));
  EXPECT_EQ(link.window_size(), std::nullopt);
  EXPECT_EQ(link.take_window_size_change(), std::nullopt);
}

TEST(TelnetLinkSend, DoublesEveryByte255AndChangesNothingElse) {
  struct SendCase {
    const char* name;
    std::string data;
    std::string wire;
  };
  std::string all;
  std::string all_doubled;
  // All 256 values once: the data is 256 bytes long and its wire 257, since only the last value is
  // doubled.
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
  // One link serves all cases, so a send that carried something over from the one before would
  // show.
  TelnetLink link;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(link.send(c.data)), hex(c.wire));
    // For empty data the loop in sent_as_is never runs and gives true, which fits its equally
    // empty wire.
    EXPECT_EQ(TelnetLink::sent_as_is(c.data), c.data == c.wire) << "may go out without send";
  }
  EXPECT_EQ(link.take_replies(), "");
}

TEST(TelnetLinkSend, RepliesAreNotMixedIntoSentData) {
  TelnetLink link;
  EXPECT_FALSE(link.has_replies());
  EXPECT_EQ(link.receive(bytes({IAC, WILL, NAWS})), "");
  // The refusal of NAWS is already waiting at this point; send must neither put it in front of the
  // x nor use it up.
  EXPECT_EQ(link.send("x"), "x");
  EXPECT_TRUE(link.has_replies());
  EXPECT_EQ(hex(link.take_replies()), hex(bytes({IAC, DONT, NAWS})));
  EXPECT_FALSE(link.has_replies());
  EXPECT_EQ(link.take_replies(), "");
}

}  // namespace
}  // namespace qevnet::codec
