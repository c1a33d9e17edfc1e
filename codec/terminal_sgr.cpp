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

bool wants_bold(const Wanted& wanted, ColourDepth depth) {
  return depth == ColourDepth::pc_ansi && !wanted.blank && (wanted.foreground & 8) != 0;
}

// "0" and then everything the cell needs.
std::string reset_parameters(const Wanted& wanted, ColourDepth depth) {
  std::string parameters = "0";
  if (wants_bold(wanted, depth)) add(parameters, "1");
  if (!wanted.blank) add(parameters, foreground_parameter(wanted.foreground, depth));
  add(parameters, background_parameter(wanted.background, depth));
  if (!wanted.blank && wanted.blink) add(parameters, "5");
  return parameters;
}

// Only what differs from the known state; nothing when the change needs a
// reset (the PC ANSI convention leaves bold and blink only that way).
std::optional<std::string> change_parameters(const SgrState& state, const Wanted& wanted, ColourDepth depth) {
  std::string parameters;
  const bool pc_ansi = depth == ColourDepth::pc_ansi;
  if (!wanted.blank && state.blink != wanted.blink) {
    if (pc_ansi && !wanted.blink) return std::nullopt;
    add(parameters, wanted.blink ? "5" : "25");
  }
  if (!wanted.blank && pc_ansi && state.bold != wants_bold(wanted, depth)) {
    if (state.bold) return std::nullopt;
    add(parameters, "1");
  }
  const bool same_foreground = pc_ansi ? state.foreground && (*state.foreground & 7) == (wanted.foreground & 7)
                                       : state.foreground == wanted.foreground;
  if (!wanted.blank && !same_foreground) add(parameters, foreground_parameter(wanted.foreground, depth));
  if (state.background != wanted.background) {
    add(parameters, background_parameter(wanted.background, depth));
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
                ColourDepth depth) {
  const Wanted wanted{base::foreground_of(attribute), base::background_of(attribute), base::blinks(attribute),
                      blank};
  if (state.known && state.background == wanted.background &&
      (blank || (state.foreground == wanted.foreground && state.blink == wanted.blink))) {
    return;  // the common case, without building any text
  }
  const std::string reset = reset_parameters(wanted, depth);
  const auto change = state.known ? change_parameters(state, wanted, depth) : std::nullopt;
  if (change && change->empty()) return;
  if (!change || reset.size() < change->size()) {
    out += "\x1b[" + reset + "m";
    state = SgrState{true, std::nullopt, wanted.background, false, false};
  } else {
    out += "\x1b[" + *change + "m";
    state.background = wanted.background;
  }
  if (!blank) {
    state.foreground = wanted.foreground;
    state.blink = wanted.blink;
    state.bold = wants_bold(wanted, depth);
  }
}

}  // namespace qevnet::codec
