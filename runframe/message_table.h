#pragma once
// The fixed texts of the run frame: error messages by number and the words
// of the fatal report, the break and the key prompt.
#include <string_view>

#include "runframe/run_time_error.h"

namespace qevnet::runframe {

// Message keys of the fixed texts that are not errors.
namespace text_key {
inline constexpr ErrorCode hit_any_key = 0x8007;
inline constexpr ErrorCode in = 0x8008;
inline constexpr ErrorCode of = 0x8009;
inline constexpr ErrorCode line = 0x800A;
inline constexpr ErrorCode module = 0x800B;
inline constexpr ErrorCode at_address = 0x800C;
inline constexpr ErrorCode break_text = 0x800D;
inline constexpr ErrorCode no_line_number = 0x9400;
}  // namespace text_key

// The text for `code`: a numbered error (class 0x00) is looked up under
// 0x1000 + number; a code without a text gives "Unprintable error".
std::string_view error_message(ErrorCode code);

// The text stored under a message key, or "Unprintable error".
std::string_view message_text(ErrorCode key);

}  // namespace qevnet::runframe
