#include "files/file_errors.h"

#include "base/escaped_text.h"
#include "platform/file_names.h"

namespace qevnet::files {

using platform::FileCondition;
namespace error = base::error;

std::optional<base::ErrorCode> device_level_error(FileCondition condition) {
  switch (condition) {
    case FileCondition::write_protected: return error::permission_denied;
    case FileCondition::device_unavailable: return error::device_unavailable;
    case FileCondition::not_ready: return error::disk_not_ready;
    case FileCondition::media_error: return error::disk_media_error;
    case FileCondition::device_io: return error::device_io_error;
    default: return std::nullopt;
  }
}

base::ErrorCode access_error(FileCondition condition) {
  if (const auto device = device_level_error(condition)) return *device;
  return condition == FileCondition::lock_conflict ? error::permission_denied : error::path_file_access_error;
}

FileFailure file_failure(base::ErrorCode code, std::string_view operation) {
  return {code, operation, platform::last_failure_reason()};
}

FileFailure file_failure(base::ErrorCode code, std::string_view operation, std::string_view reason) {
  return {code, operation, std::string(reason)};
}

void raise_file_failure(const FileFailure& failure, std::string_view name) {
  base::raise_error(failure.code, {base::escaped_text(name), std::string(failure.operation), failure.reason});
}

std::string resolve_checked_name(std::string_view name) {
  switch (platform::check_file_name(name)) {
    case platform::NameCheck::empty:
      raise_file_failure(file_failure(error::bad_file_name_or_number, "cannot open", "no file name"), name);
    case platform::NameCheck::invalid:
      raise_file_failure(file_failure(error::bad_file_name, "cannot open", "not a usable file name"), name);
    case platform::NameCheck::valid: break;
  }
  return platform::resolve_file_name(name);
}

}  // namespace qevnet::files
