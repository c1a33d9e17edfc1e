#include "files/file_lock.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "base/run_time_error.h"
#include "platform/file_system.h"
#include "platform/signals.h"
#include "platform/wait_terms.h"

namespace qevnet::files {
namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

FileLock::~FileLock() {
  if (held_) platform::unlock_whole_file(handle_);
}

bool FileLock::wait(LockNeed need, const LockWaiting& waiting, std::string_view file_name) {
  const auto tried = platform::try_lock_whole_file(handle_);
  if (tried == platform::FileCondition::ok) return held_ = true;
  // Without locks (ENOLCK on some network file systems) the write goes
  // ahead unlocked, as it would without the lock: the answers matter more.
  if (tried != platform::FileCondition::lock_conflict) return false;
  if (waiting.about_to_block) waiting.about_to_block();
  const auto start = Clock::now();
  std::optional<Clock::time_point> end_asked;
  bool told_long = false;
  for (;;) {
    // What ends the wait besides the lock: a request, the time limit, the
    // console gone.
    if (platform::end_requested() || platform::due_now() || platform::console_hung_up()) {
      if (need == LockNeed::to_open) throw base::StepInterrupted();
      if (!end_asked) end_asked = Clock::now();
      if (elapsed_ms(*end_asked) >= patience_after_end_request_ms) {
        if (waiting.note) {
          waiting.note(std::string(file_name) + " stayed locked by another program; the answers were written without the lock");
        }
        return false;
      }
    }
    if (need == LockNeed::to_close && !told_long && elapsed_ms(start) >= waiting_long_ms) {
      told_long = true;
      if (waiting.waiting_long) waiting.waiting_long();
    }
    std::optional<Clock::time_point> until;
    if (end_asked) until = *end_asked + std::chrono::milliseconds(patience_after_end_request_ms);
    if (need == LockNeed::to_close && !told_long) {
      const auto long_at = start + std::chrono::milliseconds(waiting_long_ms);
      until = until ? std::min(*until, long_at) : long_at;
    }
    // Once the end is asked for, the due moment has passed: only the patience bounds the wait.
    const auto got = platform::wait_for_whole_file_lock(handle_, until, !end_asked);
    if (got == platform::FileCondition::ok) return held_ = true;
    if (got != platform::FileCondition::interrupted && got != platform::FileCondition::lock_conflict) return false;
  }
}

}  // namespace qevnet::files
