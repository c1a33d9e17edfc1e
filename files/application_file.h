#pragma once
// The append-only application file: records of quoted answers, written
// through a 512-byte buffer per open file.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qevnet::files {

inline constexpr int buffer_size = 512;

struct OpenFile {
  std::uint8_t number = 0;          // 1..255
  int handle = -1;                  // host file descriptor
  std::string resolved_name;        // refuses a second opening of the same file
  std::array<std::uint8_t, buffer_size> buffer{};
  int buffered = 0;                 // 0..512
  // (further fields as the implementation needs them)
};

struct FileTable {
  std::map<std::uint8_t, OpenFile> files;  // by number
};

void open_for_append(FileTable& table, std::string_view name, int number);
void write_quoted(FileTable& table, int number, std::string_view text);
void close_file(FileTable& table, int number);
void close_all_files(FileTable& table);

}  // namespace qevnet::files
