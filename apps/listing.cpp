#include "apps/listing.h"

#include "base/cp437.h"
#include "base/escaped_text.h"

namespace qevnet::apps {

RunFacts run_facts(const Application& application) {
  RunFacts facts;
  if (!application.run) {
    facts.split = "nine";
    return facts;
  }
  const base::RunLogLine& end = application.run->end;
  facts.split = "log";
  facts.reason = std::string(base::reason_name(end.reason));
  if (end.reason == base::RunEndReason::error) {
    facts.error = end.error_number;
    facts.cause = base::escaped_text(end.cause);
  }
  if (end.reason == base::RunEndReason::signal) facts.cause = base::escaped_text(end.signal_name);
  if (application.run->started) facts.started = base::utc_timestamp(*application.run->started);
  facts.ended = base::utc_timestamp(end.time);
  facts.pid = end.pid;
  facts.node = end.caller.node;
  if (end.caller.name) facts.name = base::escaped_text(*end.caller.name);
  if (end.caller.handle) facts.handle = base::escaped_text(*end.caller.handle);
  return facts;
}

std::string shown_answer(const std::string& answer) { return base::cp437_to_utf8(answer); }

}  // namespace qevnet::apps
