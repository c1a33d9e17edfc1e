#include "runframe/message_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qevnet::runframe {
namespace {

struct Message {
  ErrorCode key;
  std::string_view text;
};

// Sorted by key.
constexpr std::array message_table{
    Message{0x1005, "Illegal function call"},
    Message{0x100E, "Out of string space"},
    Message{0x1018, "Device timeout"},
    Message{0x1019, "Device fault"},
    Message{0x101B, "Out of paper"},
    Message{0x1034, "Bad file name or number"},
    Message{0x1035, "File not found"},
    Message{0x1036, "Bad file mode"},
    Message{0x1037, "File already open"},
    Message{0x1039, "Device I/O error"},
    Message{0x103D, "Disk full"},
    Message{0x103E, "Input past end of file"},
    Message{0x1040, "Bad file name"},
    Message{0x1043, "Too many files"},
    Message{0x1044, "Device unavailable"},
    Message{0x1046, "Permission denied"},
    Message{0x1047, "Disk not ready"},
    Message{0x1048, "Disk-media error"},
    Message{0x104B, "Path/File access error"},
    Message{0x104C, "Path not found"},
    Message{0x10FF, "Unprintable error"},
    Message{0x8007, "Hit any key to return to system"},
    Message{0x8008, " in "},
    Message{0x8009, " of "},
    Message{0x800A, "line "},
    Message{0x800B, "module "},
    Message{0x800C, " at address "},
    Message{0x800D, "*Break*"},
    Message{0x9400, "No line number in "},
    Message{0x9800, "Requires DOS 2.10 or later"},
    Message{0x9802, "Out of memory"},
};

static_assert(std::is_sorted(message_table.begin(), message_table.end(),
                             [](const Message& a, const Message& b) { return a.key < b.key; }));

constexpr ErrorCode unprintable_key = 0x10FF;

}  // namespace

std::string_view message_text(ErrorCode key) {
  const auto found = std::lower_bound(message_table.begin(), message_table.end(), key,
                                      [](const Message& m, ErrorCode k) { return m.key < k; });
  if (found != message_table.end() && found->key == key) return found->text;
  return message_text(unprintable_key);
}

std::string_view error_message(ErrorCode code) {
  const bool numbered = (code >> 8) == 0;
  return message_text(numbered ? static_cast<ErrorCode>(0x1000 + code) : code);
}

}  // namespace qevnet::runframe
