#pragma once
// The one exception type of the program. Every operation that fails raises a
// numbered RunTimeError and does not return; only the run frame catches it.
#include <cstdint>
#include <stdexcept>

namespace qevnet::runframe {

// Low byte: the error number. High byte: its class (0x00 numbered error,
// 0x80 fixed texts and the break marker, 0x98 start-up failure).
using ErrorCode = std::uint16_t;

namespace error {
inline constexpr ErrorCode illegal_function_call = 5;
inline constexpr ErrorCode out_of_string_space = 14;
inline constexpr ErrorCode device_timeout = 24;
inline constexpr ErrorCode device_fault = 25;
inline constexpr ErrorCode out_of_paper = 27;
inline constexpr ErrorCode bad_file_name_or_number = 52;
inline constexpr ErrorCode file_not_found = 53;
inline constexpr ErrorCode bad_file_mode = 54;
inline constexpr ErrorCode file_already_open = 55;
inline constexpr ErrorCode device_io_error = 57;
inline constexpr ErrorCode disk_full = 61;
inline constexpr ErrorCode input_past_end = 62;
inline constexpr ErrorCode bad_file_name = 64;
inline constexpr ErrorCode too_many_files = 67;
inline constexpr ErrorCode device_unavailable = 68;
inline constexpr ErrorCode permission_denied = 70;
inline constexpr ErrorCode disk_not_ready = 71;
inline constexpr ErrorCode disk_media_error = 72;
inline constexpr ErrorCode path_file_access_error = 75;
inline constexpr ErrorCode path_not_found = 76;
inline constexpr ErrorCode break_marker = 0x800D;
inline constexpr ErrorCode requires_newer_system = 0x9800;
inline constexpr ErrorCode out_of_memory = 0x9802;
}  // namespace error

class RunTimeError : public std::runtime_error {
 public:
  explicit RunTimeError(ErrorCode code)
      : std::runtime_error("run-time error"), code_(code) {}
  ErrorCode code() const noexcept { return code_; }

 private:
  ErrorCode code_;
};

// Abandons the failing step: the run frame routes the error to the armed
// handler or to the fatal error report.
[[noreturn]] inline void raise_error(ErrorCode code) { throw RunTimeError(code); }

}  // namespace qevnet::runframe
