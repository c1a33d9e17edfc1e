#pragma once
// The error vocabulary of the program: the numbered RunTimeError codes, the
// keys of the run frame's fixed texts, and the one exception type. Every
// operation that fails raises a RunTimeError and does not return; only the
// run frame catches it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace qevnet::base {

// Low byte: the error number. High byte: its class (0x00 numbered error,
// 0x80 fixed texts and the break marker, 0x98 start-up failure).
using ErrorCode = std::uint16_t;

constexpr std::uint8_t error_class(ErrorCode code) { return static_cast<std::uint8_t>(code >> 8); }
constexpr std::uint8_t error_number(ErrorCode code) { return static_cast<std::uint8_t>(code & 0xFF); }
constexpr bool is_numbered_error(ErrorCode code) { return error_class(code) == 0x00; }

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
inline constexpr ErrorCode unprintable = 255;  // the text of every number without one
inline constexpr ErrorCode break_marker = 0x800D;
inline constexpr ErrorCode requires_newer_system = 0x9800;
inline constexpr ErrorCode out_of_memory = 0x9802;
}  // namespace error

// Keys of the fixed texts that are not errors.
namespace text_key {
inline constexpr ErrorCode hit_any_key = 0x8007;
inline constexpr ErrorCode in = 0x8008;
inline constexpr ErrorCode of = 0x8009;
inline constexpr ErrorCode line = 0x800A;
inline constexpr ErrorCode module = 0x800B;
inline constexpr ErrorCode at_address = 0x800C;
inline constexpr ErrorCode break_text = error::break_marker;
inline constexpr ErrorCode no_line_number = 0x9400;
}  // namespace text_key

// Why an error happened, for the operator: the code alone says what the
// screens show, this says which file and what the system answered.
struct ErrorCause {
  std::string file;       // the name as the program uses it, e.g. "QEVNET.APP"
  std::string operation;  // "cannot create", "cannot open", "cannot write", ...
  std::string reason;     // the system's words, e.g. "Permission denied"
  bool known() const { return !operation.empty(); }
  // "QEVNET.APP: cannot create: Permission denied", the parts that are there.
  std::string text() const {
    std::string out = file.empty() ? operation : file + ": " + operation;
    return reason.empty() ? out : out + ": " + reason;
  }
};

class RunTimeError : public std::runtime_error {
 public:
  explicit RunTimeError(ErrorCode code, ErrorCause cause = {})
      : std::runtime_error("run-time error"), code_(code), cause_(std::move(cause)) {}
  ErrorCode code() const noexcept { return code_; }
  const ErrorCause& cause() const noexcept { return cause_; }

 private:
  ErrorCode code_;
  ErrorCause cause_;
};

// A step gave up a wait (an open, a read, a lock) because the run has been
// asked to end; the run frame then acts on that request. No error.
class StepInterrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "step interrupted by a request to end"; }
};

// Abandons the failing step: the run frame routes the error to the armed
// handler or to the fatal error report.
[[noreturn]] inline void raise_error(ErrorCode code, ErrorCause cause = {}) {
  throw RunTimeError(code, std::move(cause));
}

}  // namespace qevnet::base
