#include "formfill/fill_form.h"

#include "console/line_editor.h"
#include "console/text_screen.h"
#include "files/application_file.h"
#include "files/form_image.h"
#include "formfill/texts.h"
#include "runframe/console_io.h"
#include "runframe/error_trap.h"
#include "runframe/orderly_end.h"
#include "runframe/statement_check.h"

namespace qevnet::formfill {
namespace {

using runframe::check_break;

constexpr int application_file_number = 1;

// Statement identifiers: the fatal report's address names the step.
enum Statement : std::uint16_t {
  arm_trap = 0x0010,
  clear_for_form = 0x0020,
  load_form = 0x0030,
  open_application = 0x0040,
  field_base = 0x0100,  // + 0x10 * field + sub-step
  close_application = 0x0200,
  clear_for_closing = 0x0210,
  print_closing = 0x0220,
  end_run = 0x0290,
  error_clear = 0x0300,
  error_print = 0x0310,
  error_end = 0x0330,
};

std::uint16_t field_statement(int field, int sub_step) {
  return static_cast<std::uint16_t>(field_base + 0x10 * field + sub_step);
}

void answer_field(runframe::RunFrame& frame, int field, std::string& answer) {
  check_break(frame, field_statement(field, 1));
  console::set_cursor(frame.screen, field_row(field), answer_column);
  check_break(frame, field_statement(field, 2));
  runframe::TerminalKeyboard keyboard(frame);
  answer = console::read_line(frame.screen, keyboard, "", false);
  check_break(frame, field_statement(field, 3));
  files::write_quoted(frame.files, application_file_number, answer);
}

}  // namespace

void fill_form(runframe::RunFrame& frame, const Settings& settings) {
  check_break(frame, arm_trap);
  runframe::arm_error_trap(frame, [&settings](runframe::RunFrame& f) { show_error_screen(f, settings); });
  check_break(frame, clear_for_form);
  console::clear_screen(frame.screen);
  check_break(frame, load_form);
  files::load_form_image(frame.screen.cells, form_image_name);
  check_break(frame, open_application);
  files::open_for_append(frame.files, application_file_name, application_file_number);
  std::string answer;
  for (int field = 1; field <= field_count; ++field) answer_field(frame, field, answer);
  check_break(frame, close_application);
  files::close_file(frame.files, application_file_number);
  check_break(frame, clear_for_closing);
  console::clear_screen(frame.screen);
  std::uint16_t statement = print_closing;
  for (const auto& line : closing_lines(settings)) {
    check_break(frame, statement++);
    console::print_line(frame.screen, line);
  }
  check_break(frame, end_run);
  runframe::end_program(frame);
}

void show_error_screen(runframe::RunFrame& frame, const Settings& settings) {
  check_break(frame, error_clear);
  console::clear_screen(frame.screen);
  std::uint16_t statement = error_print;
  for (const auto& line : error_lines(settings)) {
    check_break(frame, statement);
    console::print_line(frame.screen, line);
    statement += 0x10;
  }
  check_break(frame, error_end);
  runframe::end_program(frame);
}

}  // namespace qevnet::formfill
