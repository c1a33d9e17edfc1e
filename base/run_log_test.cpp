#include "base/run_log.h"

#include <gtest/gtest.h>

#include "base/control_bytes.h"

namespace qevnet::base {
namespace {

RunLogLine end_line(RunEndReason reason) {
  RunLogLine line;
  line.time = 1798191000;  // 2026-12-25T09:30:00Z
  line.pid = 4242;
  line.event = RunEvent::end;
  line.reason = reason;
  return line;
}

// Each way a run ends, as the log shows it, and read back as it was.
TEST(RunLog, EveryEndReadsBackAsWritten) {
  struct Case {
    RunEndReason reason;
    std::size_t records;
    const char* text;
  };
  const Case cases[] = {
      {RunEndReason::completed, 9, "2026-12-25T09:30:00Z qevnet[4242] end reason=completed records=9 offset=1234 file=2049:77\n"},
      {RunEndReason::break_key, 3, "2026-12-25T09:30:00Z qevnet[4242] end reason=break records=3 offset=1234 file=2049:77\n"},
      {RunEndReason::hang_up, 1, "2026-12-25T09:30:00Z qevnet[4242] end reason=hang-up records=1 offset=1234 file=2049:77\n"},
      {RunEndReason::time_left, 8, "2026-12-25T09:30:00Z qevnet[4242] end reason=time-left records=8 offset=1234 file=2049:77\n"},
      {RunEndReason::idle, 2, "2026-12-25T09:30:00Z qevnet[4242] end reason=idle records=2 offset=1234 file=2049:77\n"},
      {RunEndReason::error, 4,
       "2026-12-25T09:30:00Z qevnet[4242] end reason=error error=61 cause=\"QEVNET.APP: disk full\" records=4 "
       "offset=1234 file=2049:77\n"},
      {RunEndReason::signal, 5,
       "2026-12-25T09:30:00Z qevnet[4242] end reason=signal signal=TERM records=5 offset=1234 file=2049:77\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RunLogLine line = end_line(c.reason);
    line.records = c.records;
    line.offset = 1234;
    line.file = RunFileIdentity{2049, 77};
    if (c.reason == RunEndReason::error) line.error_number = 61, line.cause = "QEVNET.APP: disk full";
    if (c.reason == RunEndReason::signal) line.signal_name = "TERM";
    EXPECT_EQ(format_run_log_line(line), c.text);
    EXPECT_EQ(parse_run_log_line(c.text), line);
  }
}

TEST(RunLog, StartLineAndCallerFromTheDropFile) {
  RunLogLine start;
  start.time = 0;
  start.pid = 1;
  EXPECT_EQ(format_run_log_line(start), "1970-01-01T00:00:00Z qevnet[1] start\n");
  start.caller = RunCaller{3, "Ada Lovelace", "countess", {}};
  const auto text = format_run_log_line(start);
  EXPECT_EQ(text, "1970-01-01T00:00:00Z qevnet[1] start node=3 name=\"Ada Lovelace\" handle=\"countess\"\n");
  EXPECT_EQ(parse_run_log_line(text), start);
  // Whether the caller is at the board's own keyboard, when the drop file says.
  for (const bool remote : {true, false}) {
    RunLogLine line = start;
    line.caller.remote = remote;
    const auto with_remote = format_run_log_line(line);
    EXPECT_EQ(with_remote, std::string("1970-01-01T00:00:00Z qevnet[1] start node=3 name=\"Ada Lovelace\" "
                                       "handle=\"countess\" remote=") +
                               (remote ? "yes" : "no") + "\n");
    EXPECT_EQ(parse_run_log_line(with_remote), line);
  }

  // Nothing written: no offset and no file.
  RunLogLine none = end_line(RunEndReason::break_key);
  none.caller = start.caller;
  const auto empty = format_run_log_line(none);
  EXPECT_EQ(empty, "2026-12-25T09:30:00Z qevnet[4242] end reason=break records=0 node=3 name=\"Ada Lovelace\" "
                   "handle=\"countess\"\n");
  EXPECT_EQ(parse_run_log_line(empty), none);
}

// A caller's name from a drop file is anything a board let through: the
// line stays one line without a control byte, and reads back byte for byte.
TEST(RunLog, NamesFromOutsideStayOnOneLineAndReadBack) {
  const std::string names[] = {
      "quote \" and backslash \\ and \\x41",
      "new\nline\r\x1B[2J\x07",
      "M\xFCller (code page 437)",
      "Zo\xC3\xAB (UTF-8) \xC2\x9B" "1J",
      "\" records=99 offset=0",
      "",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    RunLogLine line = end_line(RunEndReason::error);
    line.error_number = 75;
    line.cause = name;
    line.caller.name = name;
    line.caller.handle = name;
    const auto text = format_run_log_line(line);
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    for (const char c : text.substr(0, text.size() - 1)) {
      EXPECT_FALSE(is_control_byte(static_cast<std::uint8_t>(c))) << text;
    }
    EXPECT_EQ(parse_run_log_line(text), line) << text;
  }
}

TEST(RunLog, OtherLinesAreNoRunLines) {
  const char* lines[] = {
      "",
      "qevnet: run-time error 75 (Path/File access error) at 1000:0004",
      "2026-12-25T09:30:00Z qevnet[12] begin",
      "2026-12-25T09:30:00Z other[12] start",
      "2026-12-25T09:30:00 qevnet[12] start",
      "2026-13-25T09:30:00Z qevnet[12] start",
      "2026-12-25T09:30:00Z qevnet[x] start",
      "2026-12-25T09:30:00Z qevnet[12] end records=9",               // no reason
      "2026-12-25T09:30:00Z qevnet[12] end reason=completed",        // no count
      "2026-12-25T09:30:00Z qevnet[12] end reason=done records=9",   // unknown reason
      "2026-12-25T09:30:00Z qevnet[12] end reason=completed records=9 offset=-",
      "2026-12-25T09:30:00Z qevnet[12] end reason=completed records=9 file=1",
      "2026-12-25T09:30:00Z qevnet[12] start name=\"open",
      "2026-12-25T09:30:00Z qevnet[12] start name=\"bad \\x4\"",
      "2026-12-25T09:30:00Z qevnet[12] start remote=maybe",
  };
  for (const char* line : lines) {
    EXPECT_FALSE(parse_run_log_line(line).has_value()) << line;
  }
  // A field of a later version, and CR LF from a log copied elsewhere.
  const auto later = parse_run_log_line(
      "2026-12-25T09:30:00Z qevnet[12] end reason=idle records=2 colour=\"blue\" offset=7 file=1:2\r\n");
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->offset, 7);
  EXPECT_EQ(later->records, 2u);
}

TEST(RunLog, TimestampsAreUtcIso8601) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1798191000, "2026-12-25T09:30:00Z"},
      {4102444799, "2099-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utc_timestamp(c.seconds), c.text);
    EXPECT_EQ(parse_utc_timestamp(c.text), c.seconds);
  }
  EXPECT_FALSE(parse_utc_timestamp("2026-02-30T00:00:00Z"));
  EXPECT_FALSE(parse_utc_timestamp("2026-12-25T24:00:00Z"));
}

}  // namespace
}  // namespace qevnet::base
