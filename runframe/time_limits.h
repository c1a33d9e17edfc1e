#pragma once
// How long a caller may stay: the time a board gave the session (its drop
// file's time left) and how long it may go without a key. A minute before
// either runs out a notice stands on the bottom row until the next key;
// when one runs out the run ends in order with a line saying why.
#include <chrono>
#include <optional>
#include <string>

namespace qevnet::runframe {

using Clock = std::chrono::steady_clock;

enum class TimeUp { no, session, idle };

struct TimeLimits {
  std::optional<Clock::time_point> session_ends;  // none: no limit
  std::optional<Clock::duration> idle_limit;      // none: no limit
  Clock::time_point last_key = Clock::now();
  bool notice_shown = false;    // the notice stands now
  bool session_warned = false;  // once a session
  bool idle_warned = false;     // once for each stretch without a key
};

inline constexpr auto warning_ahead = std::chrono::minutes(1);

// When a session given `time_left` at `now` ends: at once for a negative
// time, and never later than the clock can count.
Clock::time_point session_end(Clock::time_point now, std::chrono::seconds time_left);

// How long a wait may last before a limit or its notice is due (-1: no
// limit), as a poll timeout.
int ms_until_due(const TimeLimits& limits, Clock::time_point now);
// The moment itself; none when no limit runs.
std::optional<Clock::time_point> next_due(const TimeLimits& limits);
// Whether at `now` a limit has run out or a notice is due: false means
// that time_up says no and take_due_notice has none, so a key's pass over
// the clock can stop at this one comparison.
bool anything_due(const TimeLimits& limits, Clock::time_point now);
// Which limit has run out, if one has.
TimeUp time_up(const TimeLimits& limits, Clock::time_point now);
// The one-minute notice that is due now, if one is; it counts as given.
std::optional<std::string> take_due_notice(TimeLimits& limits, Clock::time_point now);
// A key came: the stretch without a key starts again.
void key_came(TimeLimits& limits, Clock::time_point now);

// What became of the caller's answers at the end, as the caller is told.
enum class AnswersOutcome {
  saved,         // every one whole in the application file
  none_given,    // there was none to save
  operator_log,  // no file could take them: they are in the operator's log
  not_saved,     // the close failed (the fatal report before says why)
};

// The line the caller sees when a limit has run out, once the answers went
// where they could.
std::string time_up_text(TimeUp why, const TimeLimits& limits, AnswersOutcome answers);

}  // namespace qevnet::runframe
