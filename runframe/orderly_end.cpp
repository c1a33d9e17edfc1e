#include "runframe/orderly_end.h"

#include <new>
#include <optional>

#include "runframe/fatal_report.h"
#include "runframe/key_prompt.h"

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

}  // namespace

void end_program(RunFrame& frame) {
  frame.error.code = 0;
  orderly_end(frame);
}

void orderly_end(RunFrame& frame) {
  if (frame.ended) return;
  frame.error.in_handler = true;
  // The answers first; and a terminal that stopped reading holds the end
  // for about a second at most.
  begin_display_end(frame.display);
  console::hide_cursor(frame.screen);
  close_files_reporting_errors(frame);
  take_signal_requests(frame.requests);  // a hang-up already signalled: nobody to answer
  note_end_reason(frame);
  note_records_written(frame);
  if (wants_key_prompt(frame)) key_prompt(frame);
  put_back(frame);
  frame.ended = true;
}

}  // namespace qevnet::runframe
