#include "files/form_image.h"

#include <algorithm>
#include <span>
#include <vector>

#include "base/form_image_format.h"
#include "files/file_errors.h"
#include "platform/file_system.h"

namespace qevnet::files {
namespace {

using base::FormImageHeader;
using platform::FileCondition;
using base::ErrorCode;
namespace error = base::error;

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

// Not an error number: the read gave way to a request to end.
constexpr ErrorCode interrupted = 0xFFFF;

ErrorCode read_error(FileCondition condition) {
  if (condition == FileCondition::interrupted) return interrupted;
  return device_level_error(condition).value_or(error::bad_file_mode);
}

// One read of `length` bytes; returns the error to raise, or 0. The bytes
// that arrive before a failure stay in the cells.
ErrorCode read_data(int handle, const FormImageHeader& header, base::CellMemory& cells) {
  const auto reach = base::cells_in_reach(header);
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
ErrorCode read_image(int handle, base::CellMemory& cells) {
  base::FormHeaderBytes bytes{};
  const auto moved = platform::read_bytes(handle, bytes);
  if (moved.condition != FileCondition::ok) return read_error(moved.condition);
  if (moved.bytes < bytes.size()) return error::bad_file_mode;
  const auto header = base::parse_form_header(bytes);
  if (header.length == 0) return 0;
  return read_data(handle, header, cells);
}

}  // namespace

void load_form_image(base::CellMemory& cells, std::string_view name) {
  const auto path = resolve_checked_name(name);
  // Opened without a lock: Linux has no mandatory share modes, and an
  // advisory lock would only stall whoever edits the form meanwhile.
  // A FIFO waits here for its writer, until the run is asked to end.
  const auto opened = platform::open_file(path, platform::OpenMode::read_only);
  if (opened.condition == FileCondition::interrupted) throw base::StepInterrupted();
  if (opened.condition != FileCondition::ok) {
    raise_file_failure(file_failure(open_error(opened.condition), "cannot open"), name);
  }
  const auto failure = read_image(opened.handle, cells);
  const auto reason = failure == error::bad_file_mode ? std::string("shorter than its header says")
                                                      : platform::last_failure_reason();
  // Closing a file that was only read loses nothing, so its result is moot.
  platform::close_handle(opened.handle);
  if (failure == interrupted) throw base::StepInterrupted();
  if (failure != 0) raise_file_failure(file_failure(failure, "cannot read", reason), name);
}

}  // namespace qevnet::files
