#pragma once
// The application file read back: its records, each with the byte offset it
// starts at. A record is a double quote, the answer's bytes, a double quote
// and CR LF; the answer may hold quotes of its own, never a CR. A file left
// by older tools may end in an end-of-file mark (0x1A in its last 128 bytes
// with no line end after it): the records stop there, as they do for the
// program that appends. What is no record (an older tool's mark that a
// later append went past, a cut-off line) is skipped and reported.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qevnet::apps {

struct ApplicationRecord {
  std::int64_t offset = 0;  // of the opening quote
  std::string answer;       // code page 437 bytes, as in the file
};

// Bytes that form no record, for a warning.
struct SkippedStretch {
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

struct RecordScan {
  std::vector<ApplicationRecord> records;
  std::vector<SkippedStretch> skipped;  // end marks of older tools are not among them
  std::int64_t end = 0;                 // where the records end: the end mark, or the file's end
};

RecordScan scan_records(std::string_view file);

}  // namespace qevnet::apps
