#include "runframe/time_limits.h"

#include <algorithm>

namespace qevnet::runframe {
namespace {

std::optional<Clock::time_point> idle_ends(const TimeLimits& limits) {
  if (!limits.idle_limit) return std::nullopt;
  return limits.last_key + *limits.idle_limit;
}

// How long before the idle end its notice comes: a minute, or half of a
// shorter limit. A notice at the very key that starts a stretch would tell
// someone who is typing that nothing was typed, and on plain lines would
// print a line for every key.
Clock::duration idle_notice_ahead(const TimeLimits& limits) {
  return std::min<Clock::duration>(warning_ahead, limits.idle_limit.value_or(Clock::duration{}) / 2);
}

int milliseconds(Clock::duration duration) {
  const auto count = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  return static_cast<int>(std::clamp<long long>(count, 0, 24LL * 60 * 60 * 1000));
}

// "5 minutes", "1 minute", "30 seconds", "1 second": minutes only when
// they are whole, so that a short limit never reads "0 minutes".
std::string how_long(Clock::duration duration) {
  const auto seconds = std::max<long long>(1, std::chrono::round<std::chrono::seconds>(duration).count());
  const bool in_minutes = seconds % 60 == 0;
  const auto count = in_minutes ? seconds / 60 : seconds;
  return std::to_string(count) + (in_minutes ? " minute" : " second") + (count == 1 ? "" : "s");
}

// "in a minute", or for a limit shorter than that "in 20 seconds".
std::string how_soon(Clock::duration left) {
  if (left >= warning_ahead - std::chrono::milliseconds(500)) return "in a minute";
  return "in " + how_long(left);
}

// The moment each limit's end, or its notice while that is not given yet,
// is due; only while the limit runs.
Clock::time_point session_due(const TimeLimits& limits) {
  const auto end = *limits.session_ends;
  return limits.session_warned ? end : std::min(end, end - warning_ahead);
}

Clock::time_point idle_due(const TimeLimits& limits) {
  const auto idle_end = limits.last_key + *limits.idle_limit;
  return limits.idle_warned ? idle_end : std::min(idle_end, idle_end - idle_notice_ahead(limits));
}

}  // namespace

Clock::time_point session_end(Clock::time_point now, std::chrono::seconds time_left) {
  const auto room = std::chrono::floor<std::chrono::seconds>(Clock::time_point::max() - now);
  return now + std::clamp(time_left, std::chrono::seconds::zero(), room);
}

int ms_until_due(const TimeLimits& limits, Clock::time_point now) {
  const auto next = next_due(limits);
  return next ? milliseconds(*next - now) : -1;
}

std::optional<Clock::time_point> next_due(const TimeLimits& limits) {
  std::optional<Clock::time_point> next;
  if (limits.session_ends) next = session_due(limits);
  if (limits.idle_limit) {
    const auto idle = idle_due(limits);
    if (!next || idle < *next) next = idle;
  }
  return next;
}

// Each limit on its own, without making the moment: a typed key asks.
bool anything_due(const TimeLimits& limits, Clock::time_point now) {
  return (limits.session_ends && now >= session_due(limits)) || (limits.idle_limit && now >= idle_due(limits));
}

TimeUp time_up(const TimeLimits& limits, Clock::time_point now) {
  if (limits.session_ends && now >= *limits.session_ends) return TimeUp::session;
  if (const auto idle = idle_ends(limits); idle && now >= *idle) return TimeUp::idle;
  return TimeUp::no;
}

std::optional<std::string> take_due_notice(TimeLimits& limits, Clock::time_point now) {
  if (limits.session_ends && !limits.session_warned && now >= *limits.session_ends - warning_ahead) {
    limits.session_warned = true;
    limits.notice_shown = true;
    return " One minute of your time is left; your answers so far are kept.";
  }
  if (const auto idle = idle_ends(limits); idle && !limits.idle_warned && now >= *idle - idle_notice_ahead(limits)) {
    limits.idle_warned = true;
    limits.notice_shown = true;
    return " No key for a while: without one this session ends " + how_soon(*idle - now) + ".";
  }
  return std::nullopt;
}

void key_came(TimeLimits& limits, Clock::time_point now) {
  limits.last_key = now;
  limits.idle_warned = false;
  limits.notice_shown = false;
}

std::string time_up_text(TimeUp why, const TimeLimits& limits, AnswersOutcome answers) {
  const char* said = "; your answers so far are saved.";
  switch (answers) {
    case AnswersOutcome::saved: break;
    case AnswersOutcome::none_given: said = "; no answer was given."; break;
    case AnswersOutcome::operator_log: said = "; your answers went to the operator's log, not to the file."; break;
    case AnswersOutcome::not_saved: said = "; your answers could not be saved."; break;
  }
  if (why == TimeUp::idle) return "No key for " + how_long(limits.idle_limit.value_or(Clock::duration{})) + said;
  return std::string("Your time is up") + said;
}

}  // namespace qevnet::runframe
