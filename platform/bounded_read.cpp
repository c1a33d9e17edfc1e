#include "platform/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/signals.h"
#include "platform/wait_terms.h"

namespace qevnet::platform {
namespace {

constexpr std::size_t chunk_bytes = 64 * 1024;

BoundedRead failure(int error) {
  return {BoundedRead::Outcome::failed, {}, std::system_category().message(error)};
}

}  // namespace

BoundedRead read_file_within(const std::string& path, std::size_t limit) {
  // Opened without blocking: a FIFO without a writer would hold the open
  // itself, where no request can end the wait.
  int handle;
  do {
    handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR && !end_requested());
  if (handle < 0) return failure(errno);

  BoundedRead result{BoundedRead::Outcome::read, {}, {}};
  struct stat status {};
  if (::fstat(handle, &status) != 0) {
    result = failure(errno);
  } else if (S_ISDIR(status.st_mode)) {
    result = failure(EISDIR);  // Linux opens a directory for reading; say what reading it would
  } else if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > limit) {
    result.outcome = BoundedRead::Outcome::too_large;
  }
  // Only a FIFO is waited for here, in the run's wait; anything else is read as ever.
  const bool fifo = S_ISFIFO(status.st_mode);
  // Of the flags F_SETFL changes it was opened with O_NONBLOCK alone: none
  // is what it then has, without asking first.
  if (!fifo) ::fcntl(handle, F_SETFL, 0);
  while (result.outcome == BoundedRead::Outcome::read) {
    if (fifo && !wait_for_input_unless_ending(handle)) {
      result = failure(EINTR);
      break;
    }
    const std::size_t had = result.bytes.size();
    std::size_t room = std::min(chunk_bytes, limit + 1 - had);  // one past the limit tells
    // A file's own size and one byte more to see its end, rather than a whole
    // chunk cleared for a few bytes; one that grows meanwhile reads on in chunks.
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (S_ISREG(status.st_mode) && had <= size) room = std::min<std::uintmax_t>(room, size + 1 - had);
    result.bytes.resize(had + room);
    const auto got = ::read(handle, result.bytes.data() + had, room);
    if (got < 0 && (errno == EINTR || (fifo && errno == EAGAIN))) {
      result.bytes.resize(had);
      continue;
    }
    if (got < 0) {
      result = failure(errno);
      break;
    }
    result.bytes.resize(had + static_cast<std::size_t>(got));
    if (got == 0) break;
    if (result.bytes.size() > limit) {
      result.outcome = BoundedRead::Outcome::too_large;
      result.bytes.clear();
    }
  }
  ::close(handle);  // only read: nothing is lost whatever close says
  return result;
}

}  // namespace qevnet::platform
