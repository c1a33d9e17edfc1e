#include "apps/application_records.h"

#include <gtest/gtest.h>

namespace qevnet::apps {
namespace {

struct Expected {
  std::int64_t offset;
  std::string answer;
  bool operator==(const Expected&) const = default;
};

std::vector<Expected> found(const RecordScan& scan) {
  std::vector<Expected> out;
  for (const auto& record : scan.records) out.push_back({record.offset, record.answer});
  return out;
}

TEST(ScanRecords, RecordsAsTheProgramWritesThem) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<Expected> records;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"plain and empty answers", "\"Yes\"\r\n\"\"\r\n", {{0, "Yes"}, {7, ""}}},
      {"quotes inside an answer", "\"5\"\"\r\n\"\"\"\"\r\n", {{0, "5\""}, {6, "\"\""}}},
      {"code page 437 bytes and a typed Ctrl+Z", "\"\x81\x01\x1A\"\r\n", {{0, "\x81\x01\x1A"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordScan scan = scan_records(c.file);
    EXPECT_EQ(found(scan), c.records);
    EXPECT_TRUE(scan.skipped.empty());
    EXPECT_EQ(scan.end, static_cast<std::int64_t>(c.file.size()));
  }
}

// A file left by older tools: an end mark at its end (what follows it is
// padding, not records), and one in the middle that a later append went past.
TEST(ScanRecords, EndMarksOfOlderTools) {
  const std::string tail = std::string("\x1A") + std::string(20, '\0');
  const std::string file = "\"old\"\r\n\x1A\"new\"\r\n\"last\"\r\n" + tail;
  const RecordScan scan = scan_records(file);
  EXPECT_EQ(found(scan), (std::vector<Expected>{{0, "old"}, {8, "new"}, {15, "last"}}));
  EXPECT_TRUE(scan.skipped.empty());
  EXPECT_EQ(scan.end, 23);

  // An end mark farther back than the last 128 bytes is no end: the records go on.
  std::string far = "\"a\"\r\n\x1A";
  for (int i = 0; i < 30; ++i) far += "\"rec\"\r\n";
  const RecordScan behind = scan_records(far);
  EXPECT_EQ(behind.records.size(), 31u);
  EXPECT_EQ(behind.end, static_cast<std::int64_t>(far.size()));
}

TEST(ScanRecords, WhatIsNoRecordIsSkippedAndSaid) {
  // A line without quotes, then a record cut off by a crash at the end.
  const std::string file = "junk line\r\n\"kept\"\r\n\"cut off";
  const RecordScan scan = scan_records(file);
  EXPECT_EQ(found(scan), (std::vector<Expected>{{11, "kept"}}));
  ASSERT_EQ(scan.skipped.size(), 2u);
  EXPECT_EQ(scan.skipped[0].offset, 0);
  EXPECT_EQ(scan.skipped[0].length, 11);
  EXPECT_EQ(scan.skipped[1].offset, 19);
  EXPECT_EQ(scan.skipped[1].length, 8);
  // A record without its closing quote does not swallow the next one.
  const RecordScan open = scan_records("\"no close\r\n\"next\"\r\n");
  EXPECT_EQ(found(open), (std::vector<Expected>{{11, "next"}}));
}

}  // namespace
}  // namespace qevnet::apps
