#include "runframe/display.h"

#include <algorithm>
#include <utility>

#include "platform/byte_io.h"
#include "platform/signals.h"

namespace qevnet::runframe {
namespace {

codec::CursorView cursor_view(const console::TextScreen& screen) {
  codec::CursorView view;
  view.visible = screen.cursor_shown;
  view.row = screen.cursor_row;
  view.column = std::min<int>(screen.cursor_column, base::screen_columns);  // pending wrap
  view.half_block = screen.shown_shape == console::insert_cursor_shape;
  return view;
}

bool usable(const Display& display) { return display.renderer && !display.gone; }

// `protocol`: bytes of the telnet protocol itself, which go out as they are.
void send(Display& display, std::string_view bytes, Requests& requests, bool protocol = false) {
  platform::WriteLimits limits;
  limits.stall_ms = display_stall_ms;
  if (display.ending) {
    // A terminal that was already taking nothing when the end came gets
    // only a moment more: its reader is most likely gone.
    limits.total_ms = display.behind ? display_behind_bound_ms : display_end_bound_ms;
    limits.give_way_to_end = false;
  }
  const bool wrap = display.telnet && !protocol && !codec::TelnetLink::sent_as_is(bytes);
  const auto status = wrap ? platform::write_within(display.endpoint, display.telnet->send(bytes), limits)
                           : platform::write_within(display.endpoint, bytes, limits);
  switch (status) {
    case platform::WriteStatus::done:
      display.behind = false;
      return;
    case platform::WriteStatus::interrupted:  // the request is taken at the next check
      display.behind = true;
      return;
    case platform::WriteStatus::gone:
    case platform::WriteStatus::out_of_time:
      display.gone = true;
      report_hang_up(requests);
      return;
  }
}

void arm_emergency_restore(Display& display) {
  if (!display.modes.raw || !display.renderer) return;
  // A copy makes the bytes: the renderer's record of the terminal must not
  // believe they were sent.
  codec::TerminalRenderer scratch = *display.renderer;
  platform::set_emergency_restore(display.modes.fd, display.modes.saved, display.endpoint.fd,
                                  scratch.leave_sequence());
}

// A terminal that cannot tell its size and was not asked: the common one.
constexpr platform::TerminalSize assumed_size{24, 80};

// Only a terminal device can say its size; asking a socket or a pipe
// would only fail.
std::optional<platform::TerminalSize> device_size(const Display& display) {
  if (display.endpoint.kind != platform::EndpointKind::terminal) return std::nullopt;
  return platform::terminal_size(display.endpoint.fd);
}

void fit_to_terminal(Display& display) {
  const auto size = device_size(display).value_or(display.told_size.value_or(assumed_size));
  display.renderer->set_size(size.rows, size.columns);
}

// The cells with the notice written over the model row that the terminal's
// bottom row shows.
base::CellMemory with_notice(const base::CellMemory& cells, const codec::CursorView& cursor,
                             const codec::TerminalRenderer& renderer, std::string_view notice) {
  base::CellMemory shown = cells;
  // Black on light grey: apart from any form.
  console::write_row(shown, renderer.bottom_model_row(cursor), notice, 0x70);
  return shown;
}

void show_plain(Display& display, bool bells, Requests& requests) {
  if (bells) display.plain_pending += '\a';
  if (display.plain_pending.empty() || display.gone) return;
  send(display, display.plain_pending, requests);
  display.plain_pending.clear();
}

}  // namespace

void open_display(Display& display, const platform::Endpoint& screen, const platform::Endpoint& keys,
                  bool keys_typed, const ConsoleOptions& options) {
  display.endpoint = screen;
  platform::prepare_writes(display.endpoint);
  if (screen.kind != platform::EndpointKind::none) {
    if (options.screen == ScreenKind::plain) {
      display.plain.emplace(options.profile);
    } else {
      display.renderer.emplace(options.profile);
      fit_to_terminal(display);
    }
  }
  if (keys_typed && keys.kind == platform::EndpointKind::terminal) {
    display.modes.fd = keys.fd;
    display.modes.keys_come_from_here = true;
  } else if (screen.kind == platform::EndpointKind::terminal) {
    display.modes.fd = screen.fd;
  }
  platform::enter_raw_mode(display.modes);
  arm_emergency_restore(display);
}

void show_screen(Display& display, const console::TextScreen& screen, Requests& requests) {
  const bool bells = screen.bells_rung != display.bells_sounded;
  display.bells_sounded = screen.bells_rung;
  if (display.plain) {
    show_plain(display, bells, requests);
    return;
  }
  if (!usable(display) || !screen.screen_touched) return;
  std::string bytes;  // the enter sequence once, then what the render sends
  if (!display.entered) {
    bytes = display.renderer->enter_sequence();
    display.entered = true;
  }
  const auto cursor = cursor_view(screen);
  const bool notice = !display.bottom_notice.empty();
  // A notice stands over a row that the screen's counts do not see.
  auto written = console::take_rows_written(screen, display.rendered_rows);
  if (notice || display.notice_rendered) written = {codec::TerminalRenderer::every_row, 1, base::screen_columns};
  const codec::ColumnsWritten columns{written.first_column, written.last_column};
  display.notice_rendered = notice;
  if (!notice) {
    display.renderer->render_into(bytes, screen.cells, cursor, bells ? 1 : 0, written.rows, columns);
  } else {
    const auto shown = with_notice(screen.cells, cursor, *display.renderer, display.bottom_notice);
    display.renderer->render_into(bytes, shown, cursor, bells ? 1 : 0, written.rows, columns);
  }
  if (!bytes.empty()) send(display, bytes, requests);
}

void leave_display(Display& display, Requests& requests) {
  if (usable(display) && display.entered) send(display, display.renderer->leave_sequence(), requests);
  display.entered = false;
  platform::leave_raw_mode(display.modes);
  platform::clear_emergency_restore();
}

void begin_display_end(Display& display) { display.ending = true; }

void send_to_terminal(Display& display, std::string_view bytes, Requests& requests) {
  if (usable(display)) send(display, bytes, requests);
}

void send_protocol(Display& display, std::string_view bytes, Requests& requests) {
  if (!display.gone && display.endpoint.fd >= 0) send(display, bytes, requests, true);
}

bool display_knows_its_size(const Display& display) {
  return device_size(display).has_value();
}

void tell_display_size(Display& display, platform::TerminalSize size) {
  display.told_size = size;
  if (display.renderer) fit_to_terminal(display);
}

void set_bottom_notice(Display& display, std::string_view text) { display.bottom_notice = text; }

void write_plain(Display& display, std::string_view text) {
  if (!display.plain) return;
  for (std::size_t at = 0; at < text.size();) {
    const auto line_end = text.find("\r\n", at);
    const auto piece = text.substr(at, line_end == std::string_view::npos ? std::string_view::npos : line_end - at);
    display.plain_pending += codec::plain_glyphs(piece, display.plain->charset());
    if (line_end == std::string_view::npos) break;
    display.plain_pending += "\r\n";
    at = line_end + 2;
  }
}

void close_display(Display& display) { platform::release_writes(display.endpoint); }

void reclaim_display(Display& display, const console::TextScreen& screen, Requests& requests) {
  platform::enter_raw_mode(display.modes);
  platform::reapply_raw_mode(display.modes);
  arm_emergency_restore(display);
  redraw_display(display, screen, requests);
}

void redraw_display(Display& display, const console::TextScreen& screen, Requests& requests) {
  if (!display.renderer) return;
  fit_to_terminal(display);
  display.renderer->invalidate();
  show_screen(display, screen, requests);
}

}  // namespace qevnet::runframe
