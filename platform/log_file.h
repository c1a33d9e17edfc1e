#pragma once
// The operator's log as a file named on the command line: opened for
// appending (created when missing, mode 0666 less the umask, so that the
// login users of a shared group can all add to it), so that every line is
// one write at the file's end, whoever else writes there at the same time.
#include <string>
#include <string_view>
#include <variant>

#include "platform/endpoints.h"

namespace qevnet::platform {

// The log's endpoint (owned: closed with the endpoints), or the system's
// words for why it cannot be opened.
std::variant<Endpoint, std::string> open_log_file(const std::string& path);

// Appends one line to the log in one write, within a second when its reader
// stalls. A pipe whose reader is gone loses the line, never the run: the
// write raises no SIGPIPE, whether the run's handlers are in place or not.
void append_log_line(const Endpoint& log, std::string_view line);

// The process id that the run log's lines carry.
long current_process_id();

// A signal's short name as the log gives it: "TERM" for SIGTERM; its number
// when the system has no name for it.
std::string signal_abbreviation(int signal_number);

}  // namespace qevnet::platform
