#include "codec/terminal_sgr.h"

#include <array>
#include <optional>
#include <string_view>

#include "base/screen_geometry.h"

namespace qevnet::codec {
namespace {

constexpr std::array<std::uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Attribute colours count blue as bit 0 and red as bit 2; SGR colours the other way round.
int sgr_colour_index(std::uint8_t colour) {
  return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

// SGR parameters joined by ';', built in place: a full paint asks for a
// rendition at every change of colour, and twice more for each run of cells
// it weighs sending again.
class Parameters {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::string_view text() const { return {text_.data(), size_}; }
  // A new parameter, after a ';' when there is one before it.
  Parameters& next() {
    if (size_ != 0) put(';');
    return *this;
  }
  Parameters& put(char c) {
    text_[size_++] = c;
    return *this;
  }
  Parameters& put(std::string_view text) {
    for (const char c : text) put(c);
    return *this;
  }
  Parameters& put_number(unsigned n) {  // 0..255
    if (n >= 100) put(static_cast<char>('0' + n / 100));
    if (n >= 10) put(static_cast<char>('0' + n / 10 % 10));
    return put(static_cast<char>('0' + n % 10));
  }

 private:
  // Blink, bold, and two truecolor colours (38;2;255;255;255) at the most.
  std::array<char, 48> text_{};
  std::size_t size_ = 0;
};

void put_truecolor(Parameters& out, std::string_view selector, std::uint8_t colour) {
  const std::uint32_t rgb = vga_palette[colour & 0x0F];
  out.put(selector).put(";2;").put_number(rgb >> 16).put(';').put_number((rgb >> 8) & 0xFF).put(';').put_number(
      rgb & 0xFF);
}

void put_foreground(Parameters& out, std::uint8_t colour, ColourDepth depth) {
  if (depth == ColourDepth::truecolor) return put_truecolor(out, "38", colour);
  if (depth == ColourDepth::pc_ansi) return void(out.put('3').put_number(static_cast<unsigned>(sgr_colour_index(colour & 7))));
  out.put((colour & 8) ? '9' : '3').put_number(static_cast<unsigned>(sgr_colour_index(colour)));
}

void put_background(Parameters& out, std::uint8_t colour, ColourDepth depth) {
  if (depth == ColourDepth::truecolor) return put_truecolor(out, "48", colour & 7);
  out.put('4').put_number(static_cast<unsigned>(sgr_colour_index(colour & 7)));
}

struct Wanted {
  std::uint8_t foreground;
  std::uint8_t background;
  bool blink;
  bool blank;
};

bool wants_bold(const Wanted& wanted, const TerminalProfile& profile) {
  return profile.bright_as_bold && !wanted.blank && (wanted.foreground & 8) != 0;
}

// What a reset leaves in effect: a PC ANSI terminal's own light grey on
// black, or the terminal's defaults, which may be anything.
SgrState after_reset(const TerminalProfile& profile) {
  SgrState state;
  state.known = true;
  if (profile.reset_grey_on_black) state.foreground = 7, state.background = 0;
  return state;
}

// Only what differs from the known state, added to `parameters`; false when
// the change needs a reset (a terminal without blink_off or with
// bright_as_bold leaves blink and bold only that way).
bool change_parameters(const SgrState& state, const Wanted& wanted, const TerminalProfile& profile,
                       Parameters& parameters) {
  if (!wanted.blank && state.blink != wanted.blink) {
    if (!profile.blink_off && !wanted.blink) return false;
    parameters.next().put(wanted.blink ? "5" : "25");
  }
  const bool bold = profile.bright_as_bold;
  if (!wanted.blank && bold && state.bold != wants_bold(wanted, profile)) {
    if (state.bold) return false;
    parameters.next().put('1');
  }
  const bool same_foreground = bold ? state.foreground && (*state.foreground & 7) == (wanted.foreground & 7)
                                    : state.foreground == wanted.foreground;
  if (!wanted.blank && !same_foreground) put_foreground(parameters.next(), wanted.foreground, profile.colours);
  if (state.background != wanted.background) {
    put_background(parameters.next(), wanted.background, profile.colours);
  }
  return true;
}

std::string to_text(void (*put)(Parameters&, std::uint8_t, ColourDepth), std::uint8_t colour, ColourDepth depth) {
  Parameters parameters;
  put(parameters, colour, depth);
  return std::string(parameters.text());
}

}  // namespace

std::uint32_t vga_rgb(std::uint8_t colour) { return vga_palette[colour & 0x0F]; }

std::string foreground_parameter(std::uint8_t colour, ColourDepth depth) {
  return to_text(put_foreground, colour, depth);
}

std::string background_parameter(std::uint8_t colour, ColourDepth depth) {
  return to_text(put_background, colour, depth);
}

void append_changed_sgr(std::string& out, SgrState& state, std::uint8_t attribute, bool blank,
                        const TerminalProfile& profile) {
  const Wanted wanted{base::foreground_of(attribute), base::background_of(attribute), base::blinks(attribute),
                      blank};
  const SgrState reset_state = after_reset(profile);
  Parameters reset;
  reset.put('0');
  change_parameters(reset_state, wanted, profile, reset);  // from a reset nothing needs another
  Parameters change;
  const bool changes = state.known && change_parameters(state, wanted, profile, change);
  if (changes && change.empty()) return;
  if (!changes || reset.size() < change.size()) {
    out.append("\x1b[").append(reset.text()) += 'm';
    state = reset_state;
  } else {
    out.append("\x1b[").append(change.text()) += 'm';
  }
  state.background = wanted.background;
  if (!blank) {
    state.foreground = wanted.foreground;
    state.blink = wanted.blink;
    state.bold = wants_bold(wanted, profile);
  }
}

}  // namespace qevnet::codec
