#include "codec/terminal_sgr.h"

#include <array>
#include <optional>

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

std::string truecolor_parameter(const char* selector, std::uint8_t colour) {
  const std::uint32_t rgb = vga_palette[colour & 0x0F];
  return std::string(selector) + ";2;" + std::to_string(rgb >> 16) + ';' +
         std::to_string((rgb >> 8) & 0xFF) + ';' + std::to_string(rgb & 0xFF);
}

void add(std::string& parameters, const std::string& parameter) {
  if (!parameters.empty()) parameters += ';';
  parameters += parameter;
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

// Only what differs from the known state; nothing when the change needs a
// reset (a terminal without blink_off or with bright_as_bold leaves blink
// and bold only that way).
std::optional<std::string> change_parameters(const SgrState& state, const Wanted& wanted,
                                             const TerminalProfile& profile) {
  std::string parameters;
  if (!wanted.blank && state.blink != wanted.blink) {
    if (!profile.blink_off && !wanted.blink) return std::nullopt;
    add(parameters, wanted.blink ? "5" : "25");
  }
  const bool bold = profile.bright_as_bold;
  if (!wanted.blank && bold && state.bold != wants_bold(wanted, profile)) {
    if (state.bold) return std::nullopt;
    add(parameters, "1");
  }
  const bool same_foreground = bold ? state.foreground && (*state.foreground & 7) == (wanted.foreground & 7)
                                    : state.foreground == wanted.foreground;
  if (!wanted.blank && !same_foreground) add(parameters, foreground_parameter(wanted.foreground, profile.colours));
  if (state.background != wanted.background) {
    add(parameters, background_parameter(wanted.background, profile.colours));
  }
  return parameters;
}

}  // namespace

std::uint32_t vga_rgb(std::uint8_t colour) { return vga_palette[colour & 0x0F]; }

std::string foreground_parameter(std::uint8_t colour, ColourDepth depth) {
  if (depth == ColourDepth::truecolor) return truecolor_parameter("38", colour);
  if (depth == ColourDepth::pc_ansi) return std::to_string(30 + sgr_colour_index(colour & 7));
  return std::to_string(((colour & 8) ? 90 : 30) + sgr_colour_index(colour));
}

std::string background_parameter(std::uint8_t colour, ColourDepth depth) {
  if (depth == ColourDepth::truecolor) return truecolor_parameter("48", colour & 7);
  return std::to_string(40 + sgr_colour_index(colour & 7));
}

void append_sgr(std::string& out, SgrState& state, std::uint8_t attribute, bool blank,
                const TerminalProfile& profile) {
  const Wanted wanted{base::foreground_of(attribute), base::background_of(attribute), base::blinks(attribute),
                      blank};
  if (state.known && state.background == wanted.background &&
      (blank || (state.foreground == wanted.foreground && state.blink == wanted.blink))) {
    return;  // the common case, without building any text
  }
  const SgrState reset_state = after_reset(profile);
  std::string reset = "0";
  if (const auto rest = change_parameters(reset_state, wanted, profile); rest && !rest->empty()) {
    reset += ';' + *rest;
  }
  const auto change = state.known ? change_parameters(state, wanted, profile) : std::nullopt;
  if (change && change->empty()) return;
  if (!change || reset.size() < change->size()) {
    out += "\x1b[" + reset + "m";
    state = reset_state;
  } else {
    out += "\x1b[" + *change + "m";
  }
  state.background = wanted.background;
  if (!blank) {
    state.foreground = wanted.foreground;
    state.blink = wanted.blink;
    state.bold = wants_bold(wanted, profile);
  }
}

}  // namespace qevnet::codec
