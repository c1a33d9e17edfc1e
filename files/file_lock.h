#pragma once
// The lock on the application file, and how long a run waits for it. Runs
// in the same directory take it for the moment they read or write the
// file's end; another program (a sysop's editor, a backup) may hold it
// longer.
#include <functional>
#include <string_view>

namespace qevnet::files {

// What the run frame wants to hear while a run waits for the lock.
struct LockWaiting {
  std::function<void()> about_to_block;             // the lock is taken: the screen is shown first
  std::function<void()> waiting_long;               // a close has waited about a second
  std::function<void(std::string_view)> note;       // something for the operator's log
};

// How long a wait lasts: at the opening a request to end gives the wait up
// at once (nothing is lost); at a close the answers must reach the file, so
// after a request to end the wait goes on only briefly, and then the
// answers are written without the lock.
enum class LockNeed { to_open, to_close };

inline constexpr int waiting_long_ms = 1000;
inline constexpr int patience_after_end_request_ms = 500;

// Holds the whole-file lock while it lives, once wait() got it.
class FileLock {
 public:
  explicit FileLock(int handle) : handle_(handle) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits for the lock, blocked until its holder lets go, so that it is
  // handed on at once. False when the file is to be written without it
  // (the host has no locks, or patience ran out at a close). At the opening
  // a request to end, a time limit due or the console's hang-up raises
  // StepInterrupted.
  bool wait(LockNeed need, const LockWaiting& waiting, std::string_view file_name);

 private:
  int handle_;
  bool held_ = false;
};

}  // namespace qevnet::files
