#include "codec/terminal_profile.h"

#include <array>
#include <string_view>

namespace qevnet::codec {
namespace {

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Terminals that draw code page 437 glyphs for the bytes 0x80..0xFF.
constexpr std::array<std::string_view, 8> pc_ansi_families = {
    "ansi", "pcansi", "ansi.sys", "ansi-bbs", "pc3", "cons25", "scoansi", "syncterm",
};

// Entries of the terminal database named ansi-* that describe the generic
// ANSI X3.64 terminal, which has no PC character set.
constexpr std::array<std::string_view, 4> generic_ansi_entries = {
    "ansi-generic", "ansi-mini", "ansi-mr", "ansi-mtabs",
};

bool names_pc_ansi_terminal(std::string_view term) {
  const std::string name = lower_case(term);
  for (const auto generic : generic_ansi_entries) {
    if (name == generic) return false;
  }
  for (const auto family : pc_ansi_families) {
    if (name == family) return true;
    if (name.size() > family.size() + 1 && name.starts_with(family) &&
        name[family.size()] == '-') {
      return true;
    }
  }
  return false;
}

std::string_view effective_locale(std::string_view lc_all, std::string_view lc_ctype,
                                  std::string_view lang) {
  if (!lc_all.empty()) return lc_all;
  if (!lc_ctype.empty()) return lc_ctype;
  return lang;
}

// "de_DE.IBM437@euro" -> "ibm437": the character set, lower case, without '-' and '_'.
std::string locale_charset(std::string_view locale) {
  const auto dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  auto charset = locale.substr(dot + 1);
  charset = charset.substr(0, charset.find('@'));
  std::string out;
  for (const char c : lower_case(charset)) {
    if (c != '-' && c != '_') out += c;
  }
  return out;
}

bool is_cp437_locale(std::string_view locale) {
  const std::string charset = locale_charset(locale);
  return charset == "ibm437" || charset == "cp437" || charset == "437";
}

}  // namespace

TerminalProfile pc_ansi_profile() {
  TerminalProfile profile;
  profile.charset = Charset::cp437;
  profile.colours = ColourDepth::pc_ansi;
  profile.bright_as_bold = true;
  profile.blink_off = false;
  profile.reset_grey_on_black = true;
  profile.cursor_shapes = false;
  profile.pc_ansi_keys = true;
  return profile;
}

namespace {

TerminalProfile profile_without_override(const TerminalFacts& facts) {
  if (facts.door || names_pc_ansi_terminal(facts.term)) return pc_ansi_profile();
  TerminalProfile profile;
  if (is_cp437_locale(effective_locale(facts.lc_all, facts.lc_ctype, facts.lang))) {
    profile.charset = Charset::cp437;
  }
  const std::string depth = lower_case(facts.colorterm);
  if (depth == "truecolor" || depth == "24bit") profile.colours = ColourDepth::truecolor;
  if (facts.term == "dumb") {
    // An editor's shell buffer, a serial console, a log: only the end of a
    // line can change.
    profile.escape_sequences = false;
    profile.backspace_moves = false;
    profile.cursor_shapes = false;
  }
  return profile;
}

}  // namespace

TerminalProfile choose_terminal_profile(const TerminalFacts& facts) {
  TerminalProfile profile = profile_without_override(facts);
  if (facts.charset) profile.charset = *facts.charset;
  return profile;
}

}  // namespace qevnet::codec
