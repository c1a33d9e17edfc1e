#pragma once
// The append-only application file: records of quoted answers, written
// through a 512-byte buffer per open file.
//
// Beyond the plain append rule, three things keep the records safe:
// - Every write-out locks the file and, when another run has written to it
//   since this run last did, finds the append position afresh, so runs at
//   the same time do not overwrite each other's records.
// - A Ctrl+Z (0x1A) counts as the end mark only when no line end follows
//   it; a Ctrl+Z typed into an answer lies inside a record.
// - When close_file returns, the records are on stable storage.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace qevnet::files {

inline constexpr int buffer_size = 512;
inline constexpr std::int64_t end_mark_search_length = 128;
inline constexpr std::uint8_t end_of_file_mark = 0x1A;

struct OpenFile {
  std::uint8_t number = 0;          // 1..255
  int handle = -1;                  // host file descriptor, opened for reading and writing
  std::string resolved_name;        // refuses a second opening of the same file
  platform::FileIdentity identity;  // the same, whatever name the file was reached by
  std::array<std::uint8_t, buffer_size> buffer{};
  int buffered = 0;                 // 0..512
  std::int64_t position = 0;        // where the next write-out starts
  // The file's end as this run last saw it: its size and its last bytes
  // (up to end_mark_search_length). A write-out that finds them changed
  // knows another run has written.
  std::int64_t known_size = -1;
  std::vector<std::uint8_t> known_tail;
};

struct FileTable {
  std::map<std::uint8_t, OpenFile> files;  // by number; closed in this order
};

// Where writing starts, as an offset into the last bytes of a file: the
// first 0x1A that no CR LF follows, or tail.size() when there is none.
std::size_t end_mark_offset(std::span<const std::uint8_t> tail);

void open_for_append(FileTable& table, std::string_view name, int number);
void write_quoted(FileTable& table, int number, std::string_view text);
// Writes out the buffered bytes of `file`, an entry of `table`. A flush
// that stores fewer bytes than given releases the file, then raises 61.
void flush_buffer(FileTable& table, OpenFile& file);
void close_file(FileTable& table, int number);
void close_all_files(FileTable& table);

}  // namespace qevnet::files
