#include "formfill/fill_form.h"

#include <vector>

#include "console/text_screen.h"
#include "files/application_file.h"
#include "files/form_image.h"
#include "formfill/field_prompt.h"
#include "formfill/form_texts.h"
#include "runframe/error_trap.h"
#include "runframe/line_entry.h"
#include "runframe/orderly_end.h"
#include "runframe/steps.h"

namespace qevnet::formfill {
namespace {

using runframe::RunFrame;

constexpr int application_file_number = 1;

enum class Action {
  arm_error_trap,
  clear_screen,
  load_form_image,
  open_application,
  set_cursor,    // to field `index`
  read_answer,
  write_answer,
  close_application,
  print_closing,  // closing line `index`
  print_error,    // error line `index`
  end_program,
};

struct Step {
  Action action;
  std::size_t index = 0;
};

std::vector<Step> form_steps(const FormDefinition& form) {
  std::vector<Step> steps;
  steps.reserve(8 + 3 * form.fields.size() + form.closing_text.size());
  steps.push_back({Action::arm_error_trap});
  steps.push_back({Action::clear_screen});
  steps.push_back({Action::load_form_image});
  steps.push_back({Action::open_application});
  for (std::size_t field = 0; field < form.fields.size(); ++field) {
    steps.push_back({Action::set_cursor, field});
    steps.push_back({Action::read_answer, field});
    steps.push_back({Action::write_answer, field});
  }
  steps.push_back({Action::close_application});
  steps.push_back({Action::clear_screen});
  for (std::size_t line = 0; line < form.closing_text.size(); ++line) steps.push_back({Action::print_closing, line});
  steps.push_back({Action::end_program});
  return steps;
}

std::vector<Step> error_screen_steps(const FormDefinition& form) {
  std::vector<Step> steps;
  steps.reserve(2 + form.error_text.size());
  steps.push_back({Action::clear_screen});
  for (std::size_t line = 0; line < form.error_text.size(); ++line) steps.push_back({Action::print_error, line});
  steps.push_back({Action::end_program});
  return steps;
}

// One run of a form: its definition, the settings its texts show, and the
// answer, one value for every field, each line replacing the last.
struct FormRun {
  const FormDefinition& form;
  const Settings& settings;
  std::string answer;
};

void act(RunFrame& frame, FormRun& run, const Step& step) {
  const FormDefinition& form = run.form;
  switch (step.action) {
    case Action::arm_error_trap:
      runframe::arm_error_trap(frame.trap, [&form, &settings = run.settings](RunFrame& f) {
        show_error_screen(f, form, settings);
      });
      break;
    case Action::clear_screen: console::clear_screen(frame.screen); break;
    case Action::load_form_image:
      console::note_rows_written(frame.screen);  // also what arrives before a failure
      files::load_form_image(frame.screen.cells, form.image_file);
      break;
    case Action::open_application:
      files::open_for_append(frame.files, form.application_file, application_file_number);
      break;
    case Action::set_cursor:
      console::set_cursor(frame.screen, form.fields[step.index].row, form.fields[step.index].column);
      break;
    case Action::read_answer: {
      // On plain lines each field is asked with its label and hint.
      const std::string prompt =
          runframe::shows_plain_lines(frame.display) ? field_prompt(frame.screen.cells, form.fields, step.index) : "";
      if (auto line = runframe::read_line(frame, prompt, false)) run.answer = std::move(*line);
      break;
    }
    case Action::write_answer: files::write_quoted(frame.files, application_file_number, run.answer); break;
    case Action::close_application: files::close_file(frame.files, application_file_number); break;
    case Action::print_closing:
      runframe::print_text(frame.output, frame.screen, frame.display, text_of(form.closing_text[step.index], run.settings));
      break;
    case Action::print_error:
      runframe::print_text(frame.output, frame.screen, frame.display, text_of(form.error_text[step.index], run.settings));
      break;
    case Action::end_program: runframe::end_program(frame); break;
  }
}

}  // namespace

void fill_form(RunFrame& frame, const FormDefinition& form, const Settings& settings) {
  if (form.fields.size() > most_fields) base::raise_error(base::error::illegal_function_call);
  FormRun run{form, settings, {}};
  runframe::run_steps(frame, runframe::main_sequence_first_step, form_steps(form),
                      [&frame, &run](const Step& step) { act(frame, run, step); });
}

void show_error_screen(RunFrame& frame, const FormDefinition& form, const Settings& settings) {
  FormRun run{form, settings, {}};
  runframe::run_steps(frame, runframe::error_sequence_first_step, error_screen_steps(form),
                      [&frame, &run](const Step& step) { act(frame, run, step); });
}

}  // namespace qevnet::formfill
