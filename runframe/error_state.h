#pragma once
// The run frame's record of the error in progress, and the error trap's
// registration: the handler, and the step whose failure it would report.
#include <cstdint>
#include <functional>
#include <utility>

#include "base/run_time_error.h"

namespace qevnet::runframe {

using base::ErrorCode;

// Identifies the form-filling sequence in the fatal report's address.
inline constexpr std::uint16_t code_unit_id = 0x1000;

struct CurrentError {
  ErrorCode code = 0;       // 0: no error in progress
  std::uint16_t unit = 0;   // where the failing step was called from
  std::uint16_t offset = 0;
  std::uint16_t line = 0;   // the sequences have no line numbers
  bool in_handler = false;  // errors from here on go to the fatal report
  base::ErrorCause cause;   // the file and the system's words, when a file step failed
};

struct RunFrame;
using Handler = std::function<void(RunFrame&)>;

struct ErrorTrap {
  Handler handler;              // none until armed
  std::uint16_t statement = 0;  // the step that the last statement check began
};

// Records `code` as raised by the step that the trap says is running.
inline void record_error(CurrentError& error, const ErrorTrap& trap, ErrorCode code,
                         base::ErrorCause cause = {}) {
  error.code = code;
  error.cause = std::move(cause);
  error.unit = code_unit_id;
  error.offset = trap.statement;
}

}  // namespace qevnet::runframe
