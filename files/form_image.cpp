#include "files/form_image.h"

#include <algorithm>
#include <span>
#include <vector>

#include "files/file_errors.h"
#include "platform/file_system.h"

namespace qevnet::files {
namespace {

using platform::FileCondition;
using runframe::ErrorCode;
namespace error = runframe::error;

constexpr std::int64_t cell_memory_address = 0xB8000;

std::uint16_t little_endian(std::uint8_t low, std::uint8_t high) {
  return static_cast<std::uint16_t>(low | (high << 8));
}

ErrorCode open_error(FileCondition condition) {
  if (const auto device = device_level_error(condition)) return *device;
  switch (condition) {
    case FileCondition::path_not_found: return error::path_not_found;
    case FileCondition::lock_conflict: return error::permission_denied;
    case FileCondition::access_denied: return error::path_file_access_error;
    case FileCondition::bad_name: return error::bad_file_name;
    default: return error::file_not_found;
  }
}

ErrorCode read_error(FileCondition condition) {
  return device_level_error(condition).value_or(error::bad_file_mode);
}

// One read of `length` bytes; returns the error to raise, or 0. The bytes
// that arrive before a failure stay in the cells.
ErrorCode read_data(int handle, const FormImageHeader& header, console::CellMemory& cells) {
  const auto reach = cells_in_reach(header);
  if (reach.count == header.length) {  // all visible: straight into the cells
    const auto moved = platform::read_bytes(handle, std::span(cells).subspan(reach.first_cell_byte, reach.count));
    if (moved.condition != FileCondition::ok) return read_error(moved.condition);
    return moved.bytes < header.length ? error::bad_file_mode : 0;
  }
  // Part of the data lies outside the cells: it is read, since the format
  // asks for one read, but only the visible part is kept.
  std::vector<std::uint8_t> data(header.length);
  const auto moved = platform::read_bytes(handle, data);
  const auto arrived_end = std::min(moved.bytes, reach.first_data + reach.count);
  if (arrived_end > reach.first_data) {
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(reach.first_data),
              data.begin() + static_cast<std::ptrdiff_t>(arrived_end),
              cells.begin() + static_cast<std::ptrdiff_t>(reach.first_cell_byte));
  }
  if (moved.condition != FileCondition::ok) return read_error(moved.condition);
  return moved.bytes < header.length ? error::bad_file_mode : 0;
}

// Header and data from an open image; returns the error to raise, or 0.
ErrorCode read_image(int handle, console::CellMemory& cells) {
  std::array<std::uint8_t, form_header_size> bytes{};
  const auto moved = platform::read_bytes(handle, bytes);
  if (moved.condition != FileCondition::ok) return read_error(moved.condition);
  if (moved.bytes < bytes.size()) return error::bad_file_mode;
  const auto header = parse_form_header(bytes);
  if (header.length == 0) return 0;
  return read_data(handle, header, cells);
}

}  // namespace

FormImageHeader parse_form_header(const std::array<std::uint8_t, form_header_size>& bytes) {
  return {bytes[0], little_endian(bytes[1], bytes[2]), little_endian(bytes[3], bytes[4]),
          little_endian(bytes[5], bytes[6])};
}

CellSpan cells_in_reach(const FormImageHeader& header) {
  const std::int64_t start = std::int64_t{header.segment} * 16 + header.offset;
  const std::int64_t end = start + header.length;
  const std::int64_t first = std::max(start, cell_memory_address);
  const std::int64_t last = std::min(end, cell_memory_address + console::cell_bytes);
  if (first >= last) return {};
  return {static_cast<std::size_t>(first - start), static_cast<std::size_t>(first - cell_memory_address),
          static_cast<std::size_t>(last - first)};
}

void load_form_image(console::CellMemory& cells, std::string_view name) {
  const auto path = resolve_checked_name(name);
  // Opened without a lock: Linux has no mandatory share modes, and an
  // advisory lock would only stall whoever edits the form meanwhile.
  const auto opened = platform::open_file(path, platform::OpenMode::read_only);
  if (opened.condition != FileCondition::ok) runframe::raise_error(open_error(opened.condition));
  const auto failure = read_image(opened.handle, cells);
  // Closing a file that was only read loses nothing, so its result is moot.
  platform::close_handle(opened.handle);
  if (failure != 0) runframe::raise_error(failure);
}

}  // namespace qevnet::files
