#include "codec/plain_line.h"

#include <algorithm>

#include "codec/terminal_glyphs.h"

namespace qevnet::codec {
namespace {

constexpr char backspace = '\b';

std::size_t common_prefix(std::string_view a, std::string_view b) {
  const auto [end_a, end_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(end_a - a.begin());
}

}  // namespace

std::string plain_glyphs(std::string_view text, Charset charset) {
  std::string out;
  for (const char c : text) append_glyph(out, display_byte(static_cast<std::uint8_t>(c), charset), charset);
  return out;
}

PlainLine::PlainLine(const TerminalProfile& profile)
    : charset_(profile.charset), cursor_moves_(profile.backspace_moves) {}

std::string PlainLine::begin(std::string_view prompt) {
  shown_.clear();
  cursor_ = 0;
  return plain_glyphs(prompt, charset_);
}

std::string PlainLine::update(std::string_view text, int cursor) {
  if (!cursor_moves_) cursor = static_cast<int>(text.size());  // the cursor stays at the end
  if (text == shown_ && cursor == cursor_) return {};
  std::string out;
  const int same = static_cast<int>(common_prefix(shown_, text));
  // Back to the first changed character, or forward over unchanged ones
  // by writing them again.
  int at = cursor_;
  if (!cursor_moves_) {
    for (; at > same; --at) out += "\b \b";  // erase from the end: all it can do
    shown_.resize(static_cast<std::size_t>(at));
  } else if (at > same) {
    out.append(static_cast<std::size_t>(at - same), backspace);
    at = same;
  } else {
    out += plain_glyphs(std::string_view(shown_).substr(static_cast<std::size_t>(at), static_cast<std::size_t>(same - at)), charset_);
    at = same;
  }
  // The new tail, blanks over what the old one covered more, and back.
  out += plain_glyphs(text.substr(static_cast<std::size_t>(at)), charset_);
  const int lost = std::max(0, static_cast<int>(shown_.size()) - static_cast<int>(text.size()));
  out.append(static_cast<std::size_t>(lost), ' ');
  const int end = static_cast<int>(text.size()) + lost;
  out.append(static_cast<std::size_t>(end - cursor), backspace);
  shown_ = text;
  cursor_ = cursor;
  return out;
}

std::string PlainLine::end() {
  shown_.clear();
  cursor_ = 0;
  return "\r\n";
}

}  // namespace qevnet::codec
