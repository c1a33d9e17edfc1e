#include "runframe/time_limits.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <vector>

namespace qevnet::runframe {
namespace {

using namespace std::chrono_literals;

TEST(TimeLimits, NoticeAMinuteAheadThenTheEnd) {
  const auto start = Clock::now();
  TimeLimits limits;
  limits.last_key = start;
  limits.session_ends = start + 10min;
  limits.idle_limit = 5min;
  EXPECT_EQ(ms_until_due(limits, start), 4 * 60'000) << "the idle notice comes first";
  EXPECT_FALSE(take_due_notice(limits, start + 3min));
  const auto idle_notice = take_due_notice(limits, start + 4min);
  ASSERT_TRUE(idle_notice);
  EXPECT_NE(idle_notice->find("No key"), std::string::npos);
  EXPECT_FALSE(take_due_notice(limits, start + 4min + 1s)) << "one notice for one stretch";
  EXPECT_EQ(time_up(limits, start + 5min - 1ms), TimeUp::no);
  EXPECT_EQ(time_up(limits, start + 5min), TimeUp::idle);
  EXPECT_EQ(time_up_text(TimeUp::idle, limits, AnswersOutcome::saved), "No key for 5 minutes; your answers so far are saved.");

  key_came(limits, start + 4min + 30s);  // the row comes back, and the stretch starts again
  EXPECT_FALSE(limits.notice_shown);
  EXPECT_EQ(time_up(limits, start + 5min), TimeUp::no);
  EXPECT_EQ(ms_until_due(limits, start + 4min + 30s), 4 * 60'000) << "the next stretch's notice";
  const auto session_notice = take_due_notice(limits, start + 9min);
  ASSERT_TRUE(session_notice);
  EXPECT_NE(session_notice->find("One minute of your time"), std::string::npos);
  key_came(limits, start + 9min + 1s);
  EXPECT_FALSE(take_due_notice(limits, start + 9min + 2s)) << "the session warns once";
  EXPECT_EQ(time_up(limits, start + 10min), TimeUp::session);
  EXPECT_EQ(time_up_text(TimeUp::session, limits, AnswersOutcome::saved),
            "Your time is up; your answers so far are saved.");
  EXPECT_EQ(time_up_text(TimeUp::session, limits, AnswersOutcome::not_saved),
            "Your time is up; your answers could not be saved.");
}

// A session end beyond the clock's reach would wrap round into the past
// and end the session at once.
TEST(TimeLimits, AHugeTimeLeftEndsNoSessionAtOnce) {
  const auto now = Clock::now();
  for (const auto left : {std::chrono::seconds(2147483647LL * 60), std::chrono::seconds(9999999999LL),
                          std::chrono::seconds::max()}) {
    SCOPED_TRACE(left.count());
    TimeLimits limits;
    limits.last_key = now;
    limits.session_ends = session_end(now, left);
    EXPECT_GT(*limits.session_ends, now + 24h);
    EXPECT_EQ(time_up(limits, now + 1s), TimeUp::no);
    EXPECT_FALSE(take_due_notice(limits, now + 1s));
    EXPECT_EQ(ms_until_due(limits, now), 24 * 60 * 60'000) << "waits as long as a wait may";
  }
  EXPECT_EQ(session_end(now, -5s), now);
  EXPECT_EQ(session_end(now, 90s), now + 90s);
}

// The idle notice comes a minute before the end, or halfway through a
// limit shorter than two minutes (never at the key that starts a stretch),
// and like the end says seconds instead of "a minute" or "0 minutes".
TEST(TimeLimits, ShortIdleLimitsSaySeconds) {
  struct Case {
    Clock::duration idle;
    Clock::duration notice_after;  // without a key
    const char* notice;
    const char* end;
  };
  const Case cases[] = {
      {5min, 4min, "in a minute", "No key for 5 minutes; your answers so far are saved."},
      {2min, 1min, "in a minute", "No key for 2 minutes; your answers so far are saved."},
      {90s, 45s, "in 45 seconds", "No key for 90 seconds; your answers so far are saved."},
      {1min, 30s, "in 30 seconds", "No key for 1 minute; your answers so far are saved."},
      {30s, 15s, "in 15 seconds", "No key for 30 seconds; your answers so far are saved."},
      {1s, 500ms, "in 1 second", "No key for 1 second; your answers so far are saved."},
      {3s, 1500ms, "in 2 seconds", "No key for 3 seconds; your answers so far are saved."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(c.idle).count());
    const auto start = Clock::now();
    TimeLimits limits;
    limits.last_key = start;
    limits.idle_limit = c.idle;
    EXPECT_EQ(next_due(limits), start + c.notice_after);
    EXPECT_FALSE(take_due_notice(limits, start + c.notice_after - 1ms));
    const auto notice = take_due_notice(limits, start + c.notice_after);
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, std::string(" No key for a while: without one this session ends ") + c.notice + ".");
    EXPECT_EQ(time_up_text(TimeUp::idle, limits, AnswersOutcome::saved), c.end);
  }
}

// A wait must wake for the first notice or end that falls due; a limit
// whose notice is missed would end the run unannounced.
TEST(TimeLimits, TheNextWakeUpIsTheFirstNoticeOrEndDue) {
  struct Case {
    const char* what;
    std::optional<std::chrono::minutes> session_left;
    std::optional<std::chrono::minutes> idle_limit;
    bool session_warned;
    bool idle_warned;
    int wake_in_ms;
  };
  const Case cases[] = {
      {"10 minutes left: the notice at 9", 10min, std::nullopt, false, false, 9 * 60'000},
      {"10 minutes left, notice given: the end", 10min, std::nullopt, true, false, 10 * 60'000},
      {"idle 5 minutes: the notice at 4", std::nullopt, 5min, false, false, 4 * 60'000},
      {"idle 5 minutes, notice given: the end", std::nullopt, 5min, false, true, 5 * 60'000},
      {"3 minutes left before idle 5: the time left's notice", 3min, 5min, false, false, 2 * 60'000},
      {"10 minutes left after idle 5: the idle notice", 10min, 5min, false, false, 4 * 60'000},
      {"both notices given: the idle end", 10min, 5min, true, true, 5 * 60'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = Clock::now();
    TimeLimits limits;
    limits.last_key = start;
    if (c.session_left) limits.session_ends = start + *c.session_left;
    if (c.idle_limit) limits.idle_limit = *c.idle_limit;
    limits.session_warned = c.session_warned;
    limits.idle_warned = c.idle_warned;
    EXPECT_EQ(ms_until_due(limits, start), c.wake_in_ms);
  }
}

// A key's pass over the clock stops at anything_due when it says no: it
// must say yes wherever time_up or take_due_notice would act, and no
// wherever neither would, at the very moments that matter (each due moment,
// a nanosecond either side) and at random ones, for random limits.
TEST(TimeLimits, AnythingDueSaysExactlyWhenTheEndOrANoticeWouldCome) {
  std::mt19937 random(22);
  const auto start = Clock::now();
  const Clock::duration idle_limits[] = {1ns, 1ms, 1s, 3s, 59s, 1min, 90s, 2min, 5min, 1h};
  for (int round = 0; round < 4000; ++round) {
    TimeLimits limits;
    limits.last_key = start + std::chrono::milliseconds(random() % 600'000);
    if (random() % 3 != 0) limits.session_ends = start + std::chrono::milliseconds(random() % 1'200'000);
    if (random() % 3 != 0) limits.idle_limit = idle_limits[random() % std::size(idle_limits)];
    limits.session_warned = random() % 2 == 0;
    limits.idle_warned = random() % 2 == 0;
    std::vector<Clock::time_point> moments;
    for (int i = 0; i < 6; ++i) moments.push_back(start + std::chrono::milliseconds(random() % 2'000'000));
    for (const auto due : {limits.session_ends, next_due(limits)}) {
      if (!due) continue;
      for (const auto moment : {*due, *due - warning_ahead}) {
        for (const auto near : {-1ns, 0ns, 1ns}) moments.push_back(moment + near);
      }
    }
    if (limits.idle_limit) {
      const auto idle_end = limits.last_key + *limits.idle_limit;
      for (const auto near : {-1ns, 0ns, 1ns}) {
        moments.push_back(idle_end + near);
        moments.push_back(idle_end - *limits.idle_limit / 2 + near);  // a short limit's notice
      }
    }
    for (const auto now : moments) {
      TimeLimits taken = limits;
      const bool acts = time_up(limits, now) != TimeUp::no || take_due_notice(taken, now).has_value();
      ASSERT_EQ(anything_due(limits, now), acts)
          << "round " << round << " at " << (now - start).count() << " ns; session "
          << (limits.session_ends ? (*limits.session_ends - start).count() : -1) << " idle "
          << (limits.idle_limit ? limits.idle_limit->count() : -1) << " last key " << (limits.last_key - start).count()
          << " warned " << limits.session_warned << limits.idle_warned;
    }
  }
}

TEST(TimeLimits, WithoutLimitsNothingIsEverDue) {
  TimeLimits limits;
  const auto now = Clock::now();
  EXPECT_EQ(ms_until_due(limits, now), -1);
  EXPECT_EQ(time_up(limits, now + 1000h), TimeUp::no);
  EXPECT_FALSE(take_due_notice(limits, now + 1000h));
  EXPECT_FALSE(anything_due(limits, now + 1000h));
}

}  // namespace
}  // namespace qevnet::runframe
