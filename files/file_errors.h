#pragma once
// How host file conditions become the program's error numbers, and the name
// check that every file operation starts with.
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "base/run_time_error.h"

namespace qevnet::files {

// A failure at device level has its own number in every file operation.
std::optional<base::ErrorCode> device_level_error(platform::FileCondition condition);

// A denied or failed access: 70 "Permission denied" when a sharing or lock
// conflict (or a write-protected medium) is the cause, 75 "Path/File access
// error" otherwise; device-level failures keep their own numbers.
base::ErrorCode access_error(platform::FileCondition condition);

// A failed file step: its number, and what could not be done with the
// system's words for why, for the operator's log.
struct FileFailure {
  base::ErrorCode code = 0;  // 0: no failure
  std::string_view operation;
  std::string reason;
  explicit operator bool() const { return code != 0; }
};

// `code` for `operation`, with the reason the last failed file call gave.
FileFailure file_failure(base::ErrorCode code, std::string_view operation);
// A failure without a system call behind it: the reason is ours.
FileFailure file_failure(base::ErrorCode code, std::string_view operation, std::string_view reason);
[[noreturn]] void raise_file_failure(const FileFailure& failure, std::string_view name);

// The path to open for `name`, spelt as found in its directory; raises 52
// "Bad file name or number" for an empty name, 64 "Bad file name" for an
// unusable one.
std::string resolve_checked_name(std::string_view name);

}  // namespace qevnet::files
