#pragma once
// File names as the program's users know them: letters a to z count as A to
// Z, so "QEVNET.DAT" finds qevnet.dat. A name may carry a directory part
// ("forms/QEVNET.DAT"); only its last component is matched without regard to
// case, the directories are taken as written.
#include <string>
#include <string_view>
#include <vector>

namespace qevnet::platform {

enum class NameCheck { valid, empty, invalid };

// Empty; or invalid: a NUL byte, a trailing '/', a last component "." or
// "..", a component longer than 255 bytes or a name of 4096 bytes or more.
NameCheck check_file_name(std::string_view name);

// ASCII letters compare equal to their other case; every other byte only
// to itself.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// Which of a directory's entries `wanted` means: the exact spelling when
// present, else the lowest entry in byte order that differs only in letter
// case, else `wanted` itself.
std::string choose_spelling(std::string_view wanted, const std::vector<std::string>& entries);

// The path to open for a valid name: its directory part as given and its last
// component spelt as found in that directory. When the directory cannot be
// read the name stays as given, and opening it reports what is wrong.
std::string resolve_file_name(std::string_view name);

// `path` with the current directory in front when it is relative: names the
// same file for as long as the program runs.
std::string absolute_name(const std::string& path);

}  // namespace qevnet::platform
