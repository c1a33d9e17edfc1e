#pragma once
// What the program asks a terminal that cannot tell its own size (a caller
// on a socket, a serial line). The answer comes back among the keys, as a
// cursor position report that the key decoder takes out.
#include <string_view>

namespace qevnet::codec {

// The cursor as far down and right as the terminal lets it go, then where
// it is: the answer is the terminal's size.
inline constexpr std::string_view size_question = "\x1b[999;999H\x1b[6n";

}  // namespace qevnet::codec
