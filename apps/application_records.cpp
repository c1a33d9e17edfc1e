#include "apps/application_records.h"

#include <algorithm>
#include <span>

#include "files/application_file.h"

namespace qevnet::apps {
namespace {

// Where the records end: at the end mark that appending would write over.
std::size_t data_end(std::string_view file) {
  const std::size_t tail_start =
      file.size() - std::min<std::size_t>(file.size(), files::end_mark_search_length);
  const auto tail = std::span(reinterpret_cast<const std::uint8_t*>(file.data()) + tail_start, file.size() - tail_start);
  return tail_start + files::end_mark_offset(tail);
}

}  // namespace

RecordScan scan_records(std::string_view file) {
  RecordScan scan;
  const std::size_t end = data_end(file);
  scan.end = static_cast<std::int64_t>(end);
  const std::string_view data = file.substr(0, end);
  std::size_t pos = 0;
  while (pos < data.size()) {
    if (data[pos] == static_cast<char>(files::end_of_file_mark)) {
      ++pos;  // an older tool's end mark, appended past by a tool that did not look for it
      continue;
    }
    if (data[pos] == '"') {
      // An answer never holds a CR, so the first CR ends the record.
      const auto cr = data.find('\r', pos + 1);
      if (cr != std::string_view::npos && cr >= pos + 2 && data[cr - 1] == '"' && cr + 1 < data.size() &&
          data[cr + 1] == '\n') {
        scan.records.push_back({static_cast<std::int64_t>(pos), std::string(data.substr(pos + 1, cr - pos - 2))});
        pos = cr + 2;
        continue;
      }
    }
    // No record starts here: skip to the next line.
    const auto line_end = data.find('\n', pos);
    const std::size_t next = line_end == std::string_view::npos ? data.size() : line_end + 1;
    scan.skipped.push_back({static_cast<std::int64_t>(pos), static_cast<std::int64_t>(next - pos)});
    pos = next;
  }
  return scan;
}

}  // namespace qevnet::apps
