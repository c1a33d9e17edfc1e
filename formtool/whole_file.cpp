#include "formtool/whole_file.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace qevnet::formtool {
namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) {
  std::string text = "'";  // built up in steps: GCC 12 warns falsely on "'" + s + "'"
  text += path.string();
  text += '\'';
  return text;
}

// A name beside `path` that nothing uses yet, so that no other file is
// overwritten on the way.
std::optional<fs::path> unused_temporary_name(const fs::path& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = path;
    candidate += ".tmp" + std::to_string(attempt);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
  }
  return std::nullopt;
}

bool write_new_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

}  // namespace

FileRead read_whole_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) {
    return {std::nullopt, quoted(path) + ": no such file"};
  }
  if (status.type() == fs::file_type::directory) {
    return {std::nullopt, quoted(path) + ": is a directory"};
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.is_open() || in.bad()) return {std::nullopt, quoted(path) + ": cannot be read"};
  return {std::move(bytes), {}};
}

std::optional<std::string> replace_file(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  if (fs::is_directory(path, error)) return quoted(path) + " is a directory";
  const auto temporary = unused_temporary_name(path);
  if (!temporary) return "no free temporary name beside " + quoted(path);
  if (!write_new_file(*temporary, bytes)) {
    fs::remove(*temporary, error);
    return "cannot write " + quoted(*temporary) + " (does its directory exist and allow writing?)";
  }
  fs::rename(*temporary, path, error);
  if (error) {
    const std::string reason = error.message();
    fs::remove(*temporary, error);
    return "cannot replace " + quoted(path) + ": " + reason;
  }
  return std::nullopt;
}

}  // namespace qevnet::formtool
