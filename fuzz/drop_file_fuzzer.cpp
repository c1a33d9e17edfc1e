// Any bytes as a drop file of any kind: parsing never crashes; a problem
// names a line the file has (or 0) and its text, and the message made of it,
// hold no control byte; a parsed file keeps to what the header promises (a
// descriptor only from DOOR32.SYS, never a negative time nor one past the
// longest).
//
// Input: the first byte picks the file name, the rest is the content.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <variant>

#include "door/drop_file.h"

namespace {

using namespace qevnet::door;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_printable(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    check(byte >= 0x20 && byte != 0x7F);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view names[] = {"door32.sys",   "DOOR.SYS",    "node1/Door32.Sys", "dorinfo1.def",
                                               "DORINFOZ.DEF", "chain.txt",   "CALLINFO.BBS",     "sfdoors.dat",
                                               "door.txt"};
  const std::string_view name = names[data[0] % std::size(names)];
  const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto result = parse_drop_file(name, content);
  if (const auto* problem = std::get_if<DropFileProblem>(&result)) {
    check(problem->line >= 0 && static_cast<std::size_t>(problem->line) <= content.size() + 1);
    check(!problem->what.empty());
    check_printable(problem->what);
    check_printable(problem_message(name, *problem));
    return 0;
  }
  const auto& info = std::get<DoorInfo>(result);
  check(info.descriptor >= -1);
  if (info.kind != DropFileKind::door32_sys) check(info.descriptor == -1 && info.comm == CommType::local);
  check(!info.time_left || (info.time_left->count() >= 0 && *info.time_left <= longest_time_left));
  check(!info.screen_rows || *info.screen_rows > 0);
  return 0;
}
