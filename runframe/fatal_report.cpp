/*
 * Turns a recorded error into two texts: the report for the screen, assembled from message-table
 * pieces, and a one-line account for the operator's log. Both take the address from the unit and
 * offset that record_error stored, so the error must be recorded first. Log lines pass through
 * log_line, which decides whether the endpoint gets them.
 */
#include "runframe/fatal_report.h"

#include <cstdio>

#include "platform/log_file.h"
#include "runframe/message_table.h"

namespace qevnet::runframe {
namespace {

namespace text_key = base::text_key;

constexpr std::string_view code_unit_name = "QEVNET  ";  // padded to 8
constexpr ErrorCode location_limit = 0x9800;
constexpr ErrorCode line_limit = 0x9400;

std::string hex4(std::uint16_t value) {
  // Four digits and the terminating NUL: a 16-bit value cannot need more, and 4 becomes "0004".
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", value);
  return digits;
}

}  // namespace

std::string fatal_report_text(const CurrentError& error) {
  std::string text(error_message(error.code));
  // The code's range picks the parts: from 0x9800 up the message stands alone, from 0x9400 to
  // 0x97FF module and address follow, and below 0x9400 the line part comes before them.
  if (error.code >= location_limit) return text;
  if (error.code < line_limit) {
    text += error_message(text_key::in);
    text += error_message(text_key::line);
    // record_error does not set the line, so it stays 0 unless something else fills it in.
    if (error.line != 0) {
      text += std::to_string(error.line);
      text += error_message(text_key::of);
    } else {
      text += error_message(text_key::no_line_number);
    }
  }
  text += error_message(text_key::module);
  text += code_unit_name;
  text += error_message(text_key::at_address);
  text += hex4(error.unit) + ":" + hex4(error.offset);
  return text;
}

void write_fatal_report(StandardOutput& output, console::TextScreen& screen, Display& display,
                        const CurrentError& error) {
  write_message(output, screen, display, "\r\n" + fatal_report_text(error) + "\r\n");
}

std::string operator_text(const CurrentError& error) {
  const std::string number = std::to_string(base::error_number(error.code));
  const std::string address = hex4(error.unit) + ":" + hex4(error.offset);
  if (!error.cause.known()) {
    return "run-time error " + number + " (" + std::string(error_message(error.code)) + ") at " + address;
  }
  return error.cause.text() + " (run-time error " + number + " at " + address + ")";
}

void log_for_operator(const platform::Endpoint& log, const CurrentError& error) {
  log_line(log, operator_text(error));
}

void log_line(const platform::Endpoint& log, std::string_view text) {
  // A negative descriptor means there is no log to write to; the line is dropped silently.
  if (log.kind == platform::EndpointKind::terminal || log.fd < 0) return;
  platform::append_log_line(log, "qevnet: " + std::string(text) + "\n");
}

}  // namespace qevnet::runframe
