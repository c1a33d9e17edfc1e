#include "runframe/orderly_end.h"

#include <new>
#include <optional>

#include "runframe/fatal_report.h"
#include "runframe/key_prompt.h"
#include "runframe/standard_output.h"

namespace qevnet::runframe {
namespace {

constexpr ErrorCode prompt_limit = 0x9800;

// Closes every file; the error that a close raised, if any.
std::optional<base::RunTimeError> close_every_file(files::FileTable& files) {
  try {
    files::close_all_files(files);
    return std::nullopt;
  } catch (const base::RunTimeError& failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    return base::RunTimeError(base::error::out_of_string_space);
  }
}

// An error while closing is never routed to the handler: it gets the fatal
// report, and the orderly end starts again. The file whose close failed is
// released already, so the next round does not meet it.
void close_files_reporting_errors(RunFrame& frame) {
  while (const auto failure = close_every_file(frame.files)) {
    record_error(frame.error, frame.trap, failure->code(), failure->cause());
    // Answers that did not reach the file are what the log must say.
    frame.end.reason = EndReason::error;
    frame.end.error = failure->code();
    frame.end.cause = failure->cause();
    write_fatal_report(frame.output, frame.screen, frame.display, frame.error);
  }
}

// Why the run ends, when no error has said so already.
void note_end_reason(RunFrame& frame) {
  auto& end = frame.end;
  if (end.reason == EndReason::error) return;
  const auto& requests = frame.requests;
  if (frame.error.code == base::error::break_marker) {
    end.reason = EndReason::break_key;
  } else if (requests.time_up == TimeUp::session) {
    end.reason = EndReason::time_left;
  } else if (requests.time_up == TimeUp::idle) {
    end.reason = EndReason::idle;
  } else if (requests.hang_up && requests.ending_signal != 0) {
    end.reason = EndReason::signal;
    end.signal = requests.ending_signal;
  } else if (requests.hang_up) {
    end.reason = EndReason::hang_up;
  }
}

// The application file is the run's first file.
void note_records_written(RunFrame& frame) {
  if (!frame.files.closed.empty()) frame.end.records = frame.files.closed.begin()->second;
}

bool wants_key_prompt(const RunFrame& frame) {
  return frame.error.code != 0 && frame.error.code < prompt_limit && !frame.keyboard.redirected &&
         !frame.output.redirected && keys_can_arrive(frame.keyboard) && !frame.requests.hang_up;
}

void put_back(RunFrame& frame) {
  console::restore_at_end(frame.screen);
  show_console(frame);
  leave_display(frame.display, frame.requests);
}

// What the close did with the answers: only records whole in the file
// count as saved.
AnswersOutcome answers_outcome(const RunEnd& end) {
  if (end.reason == EndReason::error) return AnswersOutcome::not_saved;
  if (end.records.records == 0) return AnswersOutcome::none_given;
  if (end.records.records_in_file == end.records.records) return AnswersOutcome::saved;
  return AnswersOutcome::operator_log;  // the only way records miss the file without an error
}

// What a time limit that ran out says, once the answers are where they
// could go.
void tell_time_up(RunFrame& frame) {
  write_message(frame.output, frame.screen, frame.display,
                "\r\n" + time_up_text(frame.requests.time_up, frame.limits, answers_outcome(frame.end)) + "\r\n");
}

}  // namespace

void end_program(RunFrame& frame) {
  frame.error.code = 0;
  ask_for_end(frame);
}

void ask_for_end(RunFrame& frame) {
  frame.end_asked = true;
  frame.error.in_handler = true;  // an error from here on is never routed to the handler
}

void finish_run(RunFrame& frame) {
  if (frame.finished) return;
  frame.end_asked = true;
  frame.error.in_handler = true;
  // The answers first; and a terminal that stopped reading holds the end
  // for about a second at most.
  begin_display_end(frame.display);
  console::hide_cursor(frame.screen);
  close_files_reporting_errors(frame);
  take_signal_requests(frame.requests);  // a hang-up already signalled: nobody to answer
  note_end_reason(frame);
  note_records_written(frame);
  if (frame.requests.time_up != TimeUp::no) tell_time_up(frame);
  if (wants_key_prompt(frame)) key_prompt(frame);
  if (frame.door && frame.end.reason == EndReason::completed && keys_can_arrive(frame.keyboard) &&
      !frame.output.redirected) {
    hold_closing_text(frame);
  }
  put_back(frame);
  frame.finished = true;
}

}  // namespace qevnet::runframe
