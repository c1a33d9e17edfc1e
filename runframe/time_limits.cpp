#include "runframe/time_limits.h"

#include <algorithm>

namespace qevnet::runframe {
namespace {

std::optional<Clock::time_point> idle_ends(const TimeLimits& limits) {
  if (!limits.idle_limit) return std::nullopt;
  return limits.last_key + *limits.idle_limit;
}

int milliseconds(Clock::duration duration) {
  const auto count = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  return static_cast<int>(std::clamp<long long>(count, 0, 24LL * 60 * 60 * 1000));
}

// "5 minutes", "1 minute", "30 seconds".
std::string how_long(Clock::duration duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  const auto count = seconds % 60 == 0 ? seconds / 60 : seconds;
  const std::string unit = seconds % 60 == 0 ? "minute" : "second";
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace

Clock::time_point session_end(Clock::time_point now, std::chrono::seconds time_left) {
  const auto room = std::chrono::floor<std::chrono::seconds>(Clock::time_point::max() - now);
  return now + std::clamp(time_left, std::chrono::seconds::zero(), room);
}

int ms_until_due(const TimeLimits& limits, Clock::time_point now) {
  std::optional<Clock::time_point> next;
  const auto consider = [&](Clock::time_point moment) { next = next ? std::min(*next, moment) : moment; };
  if (limits.session_ends) {
    consider(*limits.session_ends);
    if (!limits.session_warned) consider(*limits.session_ends - warning_ahead);
  }
  if (const auto idle = idle_ends(limits)) {
    consider(*idle);
    if (!limits.idle_warned) consider(*idle - warning_ahead);
  }
  return next ? milliseconds(*next - now) : -1;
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
  if (const auto idle = idle_ends(limits); idle && !limits.idle_warned && now >= *idle - warning_ahead) {
    limits.idle_warned = true;
    limits.notice_shown = true;
    return " No key for a while: without one this session ends in a minute.";
  }
  return std::nullopt;
}

void key_came(TimeLimits& limits, Clock::time_point now) {
  limits.last_key = now;
  limits.idle_warned = false;
  limits.notice_shown = false;
}

std::string time_up_text(TimeUp why, const TimeLimits& limits) {
  if (why == TimeUp::idle) {
    return "No key for " + how_long(limits.idle_limit.value_or(Clock::duration{})) +
           "; your answers so far are saved.";
  }
  return "Your time is up; your answers so far are saved.";
}

}  // namespace qevnet::runframe
