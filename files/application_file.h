#pragma once
// The append-only application file: records of quoted answers.
//
// Beyond the plain append rule, these keep the records safe:
// - A run's records are held in memory and reach the file in one appending
//   write when it is closed, under an exclusive lock on the whole file when
//   the lock can be had. An appending write lands at the file's end as it is
//   at that moment, so no writer, locked or not, frozen or not, ever writes
//   over another's records.
// - A Ctrl+Z (0x1A) counts as the end mark only when no line end follows
//   it; a Ctrl+Z typed into an answer lies inside a record. The mark is cut
//   off before the append, under the lock, and only while the file is still
//   the size at which the mark was found.
// - A write cut short (a full disk, the file size limit) leaves no part of a
//   record behind: the file is cut back to the end of the last whole one.
// - The name is looked up again at the close, without regard to case as at
//   the opening. A file moved away or deleted meanwhile (rotated by a sysop):
//   the records go to the file the name names now, created if absent. A name
//   that stands for no regular file (a pipe, a device, a directory): they go
//   to the file the run opened. When no file anyone can see can take them,
//   and for the records a short write left out, they go to the operator's
//   log, one per line.
// - When close_file returns, the records are on stable storage.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_lock.h"
#include "platform/file_system.h"

namespace qevnet::files {

inline constexpr std::int64_t end_mark_search_length = 128;
inline constexpr std::uint8_t end_of_file_mark = 0x1A;

struct OpenFile {
  std::uint8_t number = 0;          // 1..255
  int handle = -1;                  // host file descriptor, opened for reading and appending
  // The absolute name as found at the opening: refuses a second opening of
  // the same file.
  std::string resolved_name;
  // The absolute name as given: the close looks it up again as the opening did.
  std::string given_name;
  std::string name;                 // as the run names it, for the cause of a failure
  platform::FileIdentity identity;  // the same, whatever name the file was reached by
  std::string records;              // every record since the opening, not yet written
  std::vector<std::size_t> record_ends;  // where each record ends in `records`
};

// Where a close put the records.
enum class RecordsWent {
  nowhere,             // there were none, or a failure kept every one from a file
  opened_file,         // the file the run opened, under the name
  file_named_now,      // the file the name names at the close: the opened one was moved away
  opened_file_kept,    // the name stands for no regular file now; the file the run opened took them
  operator_log,        // no file anyone can see could take them: in full in the operator's log
};

// What one close did with a run's records, for the run's end and its log line.
struct RecordsReport {
  std::size_t records = 0;          // the records the run gave
  std::size_t records_in_file = 0;  // of them, whole in the file
  std::int64_t start = -1;          // the offset of the first of them in the file; -1 when none is there
  platform::FileIdentity file;      // the file that holds them
  RecordsWent went = RecordsWent::nowhere;
  bool without_lock = false;        // another program held the lock: appended without it
};

struct FileTable {
  std::map<std::uint8_t, OpenFile> files;  // by number; closed in this order
  LockWaiting lock_waiting;                // what the run hears while it waits for a lock
  std::map<std::uint8_t, RecordsReport> closed;  // the latest close of each number
};

// Where writing starts, as an offset into the last bytes of a file: the
// first 0x1A that no CR LF follows, or tail.size() when there is none.
std::size_t end_mark_offset(std::span<const std::uint8_t> tail);

void open_for_append(FileTable& table, std::string_view name, int number);
void write_quoted(FileTable& table, int number, std::string_view text);
// Writes the records out in one write and closes the file; it is released
// whatever happens, and a failure is raised afterwards.
void close_file(FileTable& table, int number);
void close_all_files(FileTable& table);

}  // namespace qevnet::files
