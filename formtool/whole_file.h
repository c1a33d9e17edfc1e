#pragma once
// Whole-file reads and all-or-nothing writes: an output file is either the
// complete new content or left exactly as it was.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qevnet::formtool {

struct FileRead {
  std::optional<std::string> bytes;  // nothing when the file could not be read
  std::string error;                 // why not
};

FileRead read_whole_file(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `path` and renames it over `path`.
// On failure the temporary file is removed, `path` is untouched, and the
// result says why.
std::optional<std::string> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qevnet::formtool
