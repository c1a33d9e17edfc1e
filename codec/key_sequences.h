#pragma once
// What a complete escape sequence from the keyboard means as a key. The key
// decoder finds where a sequence ends; these functions name the key.
//
// CSI is ESC [, SS3 is ESC O; <m> is the xterm modifier parameter, 1 plus
// the bits 1 Shift, 2 Alt, 4 Ctrl (kitty's Caps Lock and Num Lock bits are
// ignored). Shift with a navigation key gives the plain key; Ctrl gives the
// Ctrl form listed below, or Key::other where there is none; Alt and other
// combinations give Key::other. Any modifier with F1..F12 gives
// Key::modified_function.
//
//   CSI A B C D, SS3 A B C D          Up Down Right Left
//   CSI 1;<m>A..D, SS3 <m>A..D        the same with modifiers; Ctrl+Up is the
//                                     pause key (CSI 1;5A)
//   CSI H, CSI 1~, CSI 7~, SS3 H      Home      CSI 1;5H, CSI 7^: Ctrl+Home
//   CSI F, CSI 4~, CSI 8~, SS3 F      End       CSI 1;5F, CSI 8^: Ctrl+End
//   CSI K                             End (PC ANSI)
//   CSI 2~, CSI @                     Insert (CSI @: PC ANSI)
//   CSI 3~                            Delete
//   CSI 5~, CSI V                     PgUp (CSI V: PC ANSI)  CSI 5;5~, 5^: Ctrl+PgUp
//   CSI 6~, CSI U                     PgDn (CSI U: PC ANSI)  CSI 6;5~, 6^: Ctrl+PgDn
//   CSI <n>;<m>~                      the keys of CSI <n>~ with modifiers
//   CSI <n>^ / <n>$ / <n>@            rxvt: the same with Ctrl / Shift / Ctrl+Shift
//                                     (CSI 23$ ends at the $)
//   CSI a b c d                       rxvt Shift+Up/Down/Right/Left: the arrows
//   SS3 a                             rxvt Ctrl+Up: the pause key
//   SS3 c, SS3 d                      rxvt Ctrl+Right, Ctrl+Left; SS3 b: other
//   SS3 P Q R S, CSI 11~..14~         F1..F4; CSI 1;<m>P..S with modifiers
//   CSI 15~, 17~..21~, 23~, 24~       F5, F6..F10, F11, F12
//   CSI [A..[E                        F1..F5 of the Linux console
//   SS3 T..Z, SS3 [                   F5..F11, F12 (VT100-style emulators)
//   SS3 t u v l w x                   F5..F10 with PC ANSI keys, else keypad
//   CSI 25~, 26~, 28~, 29~, 31~..34~  F13..F20, which rxvt and the Linux
//                                     console send for Shift+F3..F10:
//                                     Key::modified_function
//   CSI Z                             Shift+Tab
//   CSI 57362u, CSI 57362;<m>u        kitty's Pause key: the pause key
//   CSI 9u 13u 27u 127u               kitty: Tab, Enter, Esc, Backspace;
//                                     CSI 9;2u Shift+Tab, CSI <a..z>;5u Ctrl+letter
//   SS3 p..y j k l m n o M            the keypad in application mode:
//                                     0..9 * + , - . / and Enter
//
// Not key presses, so they give no key at all: mouse reports (CSI M and
// three bytes, CSI <...M/m, CSI <b>;<x>;<y>M), focus reports (CSI I, CSI O),
// the paste markers CSI 200~ and CSI 201~, kitty key releases, and replies
// (anything with a private marker < = > ? or an intermediate byte, CSI ...n,
// t, x, y, and CSI <row>;<column>R where row is not 1). Every other complete
// sequence is a key we do not know: Key::other.
#include <optional>
#include <utility>
#include <string_view>

#include "codec/key.h"

namespace qevnet::codec {

// `body` holds the bytes between the introducer and the final byte.
bool ends_csi(std::string_view body, char byte);
std::optional<Key> csi_key(std::string_view body, char final_byte);
std::optional<Key> ss3_key(std::string_view body, char final_byte, bool pc_ansi_keys);
// The byte after the Linux console's CSI [.
Key console_function_key(char byte);
// The row and column of a cursor position report's body ("<row>;<column>").
std::optional<std::pair<int, int>> position_report(std::string_view body);

}  // namespace qevnet::codec
