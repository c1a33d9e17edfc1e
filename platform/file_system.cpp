#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "platform/signals.h"
#include "platform/wait_terms.h"

namespace qevnet::platform {
namespace {

// The errno of the last file call that failed, for last_failure_reason,
// or a reason of our own where the system gave none.
int last_failure = 0;
std::string_view last_failure_text;

int noted(int error) {
  last_failure = error;
  last_failure_text = {};
  return error;
}

void noted_text(std::string_view reason) { last_failure_text = reason; }

bool is_fifo(int handle) {
  struct stat status {};
  return ::fstat(handle, &status) == 0 && S_ISFIFO(status.st_mode);
}

struct ErrnoRow {
  int error;
  FileCondition condition;
};

// EWOULDBLOCK is EAGAIN on Linux; both are listed for other hosts.
constexpr ErrnoRow errno_table[] = {
    {ENOENT, FileCondition::not_found},
    {ENOTDIR, FileCondition::path_not_found},
    {EEXIST, FileCondition::already_exists},
    {EACCES, FileCondition::access_denied},
    {EPERM, FileCondition::access_denied},
    {EISDIR, FileCondition::access_denied},
    {EAGAIN, FileCondition::lock_conflict},
    {EWOULDBLOCK, FileCondition::lock_conflict},
    {EDEADLK, FileCondition::lock_conflict},
    {ETXTBSY, FileCondition::lock_conflict},
    {EBUSY, FileCondition::lock_conflict},
    {EMLINK, FileCondition::directory_full},
    {ENOSPC, FileCondition::no_space},
    {EDQUOT, FileCondition::no_space},
    {EFBIG, FileCondition::no_space},
    {EMFILE, FileCondition::too_many_open},
    {ENFILE, FileCondition::too_many_open},
    {ENAMETOOLONG, FileCondition::bad_name},
    {EILSEQ, FileCondition::bad_name},
    {EROFS, FileCondition::write_protected},
    {ENXIO, FileCondition::device_unavailable},
    {ENODEV, FileCondition::device_unavailable},
    {ENOMEDIUM, FileCondition::not_ready},
    {EMEDIUMTYPE, FileCondition::media_error},
    {EIO, FileCondition::device_io},
};

std::string parent_directory(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool is_directory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// open(2) says ENOENT both for a missing file and for a missing directory
// on its path; the parent directory tells them apart.
FileCondition open_condition_from_errno(int error, const std::string& path) {
  if (error == ENOENT && !is_directory(parent_directory(path))) return FileCondition::path_not_found;
  // open(2) gives EINVAL for a name the file system does not allow.
  if (error == EINVAL) return FileCondition::bad_name;
  return condition_from_errno(error);
}

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::read_only: return O_RDONLY;
    case OpenMode::read_write: return O_RDWR;
    case OpenMode::write_only: return O_WRONLY;
    case OpenMode::read_append: return O_RDWR | O_APPEND;
  }
  return O_RDONLY;
}

// An interrupted call is retried unless the run is asked to end.
bool retry_after(int error) { return error == EINTR && !end_requested(); }

int open_retrying(const std::string& path, int flags, mode_t mode = 0) {
  int handle;
  do {
    handle = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (handle < 0 && retry_after(errno));
  return handle;
}

// Makes a new directory entry durable. Best effort: the records themselves
// are synchronised when the file is closed, and a host that cannot sync a
// directory has nothing better to offer.
void sync_directory(const std::string& path) {
  const int handle = open_retrying(parent_directory(path), O_RDONLY | O_DIRECTORY);
  if (handle < 0) return;
  ::fsync(handle);
  ::close(handle);
}

FileCondition lock_operation(int handle, short type, int command = F_SETLK) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;  // to the end of the file, however far it grows
  while (::fcntl(handle, command, &range) != 0) {
    if (errno == EINTR && command == F_SETLKW) return FileCondition::interrupted;
    if (errno == EINTR) continue;
    // Another process holds it: EAGAIN on Linux, EACCES where POSIX allows.
    if (errno == EAGAIN || errno == EACCES) return FileCondition::lock_conflict;
    return condition_from_errno(noted(errno));
  }
  return FileCondition::ok;
}

FileIdentity identity_from(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::string last_failure_reason() {
  if (!last_failure_text.empty()) return std::string(last_failure_text);
  return std::system_category().message(last_failure);
}

std::string_view condition_name(FileCondition condition) {
  switch (condition) {
    case FileCondition::ok: return "ok";
    case FileCondition::not_found: return "not_found";
    case FileCondition::path_not_found: return "path_not_found";
    case FileCondition::already_exists: return "already_exists";
    case FileCondition::access_denied: return "access_denied";
    case FileCondition::lock_conflict: return "lock_conflict";
    case FileCondition::directory_full: return "directory_full";
    case FileCondition::no_space: return "no_space";
    case FileCondition::too_many_open: return "too_many_open";
    case FileCondition::bad_name: return "bad_name";
    case FileCondition::write_protected: return "write_protected";
    case FileCondition::device_unavailable: return "device_unavailable";
    case FileCondition::not_ready: return "not_ready";
    case FileCondition::media_error: return "media_error";
    case FileCondition::device_io: return "device_io";
    case FileCondition::interrupted: return "interrupted";
    case FileCondition::other: return "other";
  }
  return "?";
}

FileCondition condition_from_errno(int error) {
  if (error == 0) return FileCondition::ok;
  for (const auto& row : errno_table) {
    if (row.error == error) return row.condition;
  }
  return FileCondition::other;
}

FileCondition create_condition_from_errno(int error) {
  const auto condition = condition_from_errno(error);
  if (condition == FileCondition::no_space) return FileCondition::directory_full;
  // Only a missing directory on the path gives ENOENT to an exclusive create.
  if (condition == FileCondition::not_found) return FileCondition::path_not_found;
  return condition;
}

OpenResult open_file(const std::string& path, OpenMode mode) {
  // Reading: a FIFO without a writer would block the open itself, and a
  // device may act on being opened; O_NONBLOCK opens either at once, and
  // only a file or a FIFO is read.
  const bool reading = mode == OpenMode::read_only;
  const int handle = open_retrying(path, open_flags(mode) | (reading ? O_NONBLOCK | O_NOCTTY : 0));
  if (handle < 0 && errno == EINTR) return {-1, (noted(EINTR), FileCondition::interrupted)};
  if (handle < 0) return {-1, open_condition_from_errno(noted(errno), path)};
  struct stat status {};
  if (::fstat(handle, &status) != 0) {
    const int error = errno;
    ::close(handle);
    return {-1, condition_from_errno(noted(error))};
  }
  if (S_ISDIR(status.st_mode)) {
    ::close(handle);
    noted(EISDIR);
    return {-1, FileCondition::access_denied};
  }
  if (reading && !S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
    ::close(handle);
    noted(ENXIO);
    noted_text("not a file or a FIFO");
    return {-1, FileCondition::access_denied};
  }
  // A file is read as ever; a FIFO stays non-blocking for the run's wait.
  // Of the flags F_SETFL changes, reading opens with O_NONBLOCK alone.
  if (reading && S_ISREG(status.st_mode)) ::fcntl(handle, F_SETFL, 0);
  return {handle, FileCondition::ok};
}

FileCondition create_empty_file(const std::string& path) {
  const int handle = open_retrying(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (handle < 0) {
    const int error = errno;
    return error == EINVAL ? (noted(error), FileCondition::bad_name) : create_condition_from_errno(noted(error));
  }
  const auto closed = close_handle(handle);
  sync_directory(path);
  return closed;
}

Transfer read_bytes(int handle, std::span<std::uint8_t> into) {
  Transfer transfer;
  const bool fifo = is_fifo(handle);
  while (transfer.bytes < into.size()) {
    // A FIFO is read without blocking in the call itself: the wait for its
    // writer is the run's wait.
    if (fifo && !wait_for_input_unless_ending(handle)) {
      noted(EINTR);
      transfer.condition = FileCondition::interrupted;
      break;
    }
    const auto got = ::read(handle, into.data() + transfer.bytes, into.size() - transfer.bytes);
    if (got == 0) break;
    if (got < 0) {
      if (fifo && errno == EAGAIN) continue;
      if (retry_after(errno)) continue;
      transfer.condition = errno == EINTR ? (noted(EINTR), FileCondition::interrupted) : condition_from_errno(noted(errno));
      break;
    }
    transfer.bytes += static_cast<std::size_t>(got);
  }
  return transfer;
}

Transfer write_bytes(int handle, std::span<const std::uint8_t> bytes) {
  Transfer transfer;
  while (transfer.bytes < bytes.size()) {
    const auto put = ::write(handle, bytes.data() + transfer.bytes, bytes.size() - transfer.bytes);
    if (put < 0) {
      if (errno == EINTR) continue;
      transfer.condition = condition_from_errno(noted(errno));
      break;
    }
    if (put == 0) {  // no progress and no reason given: the device took nothing
      transfer.condition = FileCondition::no_space;
      noted(ENOSPC);
      break;
    }
    transfer.bytes += static_cast<std::size_t>(put);
  }
  return transfer;
}

namespace {
long plain_write(int handle, const void* bytes, std::size_t count) { return ::write(handle, bytes, count); }
WriteCall write_call = plain_write;
}  // namespace

WriteCall replace_write_call(WriteCall call) {
  const WriteCall previous = write_call;
  write_call = call != nullptr ? call : plain_write;
  return previous;
}

Appended append_bytes(int handle, std::span<const std::uint8_t> bytes) {
  Appended appended;
  if (bytes.empty()) return appended;
  long put;
  do {
    put = write_call(handle, bytes.data(), bytes.size());
  } while (put < 0 && errno == EINTR);
  if (put < 0) {
    appended.condition = condition_from_errno(noted(errno));
    return appended;
  }
  appended.bytes = static_cast<std::size_t>(put);
  // An appending write leaves the position just behind what it wrote.
  const off_t end = put > 0 ? ::lseek(handle, 0, SEEK_CUR) : -1;
  if (end >= put) appended.start = static_cast<std::int64_t>(end - put);
  // A regular file takes fewer bytes only when it can take no more (the
  // disk, the quota or the size limit); the host says which only on a
  // further write, which must not be made.
  if (appended.bytes < bytes.size()) {
    appended.condition = FileCondition::no_space;
    noted(ENOSPC);
  }
  return appended;
}

FileCondition cut_file(int handle, std::int64_t size) {
  while (::ftruncate(handle, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return condition_from_errno(noted(errno));
  }
  return FileCondition::ok;
}

SizeResult file_size(int handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return {0, condition_from_errno(noted(errno))};
  return {static_cast<std::int64_t>(status.st_size), FileCondition::ok};
}

Transfer read_at(int handle, std::int64_t position, std::span<std::uint8_t> into) {
  Transfer transfer;
  while (transfer.bytes < into.size()) {
    const auto got = ::pread(handle, into.data() + transfer.bytes, into.size() - transfer.bytes,
                             static_cast<off_t>(position + static_cast<std::int64_t>(transfer.bytes)));
    if (got == 0) break;
    if (got < 0) {
      if (retry_after(errno)) continue;
      transfer.condition = errno == EINTR ? (noted(EINTR), FileCondition::interrupted) : condition_from_errno(noted(errno));
      break;
    }
    transfer.bytes += static_cast<std::size_t>(got);
  }
  return transfer;
}

namespace {
SyncCall sync_call = ::fsync;
}  // namespace

SyncCall replace_sync_call(SyncCall call) {
  const SyncCall previous = sync_call;
  sync_call = call != nullptr ? call : ::fsync;
  return previous;
}

int call_sync(int handle) { return sync_call(handle); }

FileCondition sync_file(int handle) {
  while (call_sync(handle) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) return FileCondition::ok;  // nothing that can be synced
    return condition_from_errno(noted(errno));
  }
  return FileCondition::ok;
}

FileCondition close_handle(int handle) {
  // Linux releases the descriptor even when close is interrupted, so EINTR
  // is not retried (a retry could close a descriptor opened meanwhile).
  if (::close(handle) != 0 && errno != EINTR) return condition_from_errno(noted(errno));
  return FileCondition::ok;
}

FileCondition try_lock_whole_file(int handle) { return lock_operation(handle, F_WRLCK); }

FileCondition unlock_whole_file(int handle) { return lock_operation(handle, F_UNLCK); }

FileCondition wait_for_whole_file_lock(int handle, std::optional<WaitClock::time_point> until, bool heed_terms) {
  // A signal cuts the blocked call short: a request, or the timer at the
  // first moment due. A request that lands just before the call blocks is
  // still seen at the next tick; the holder's release wakes the call at once.
  constexpr auto tick = std::chrono::milliseconds(200);
  if (heed_terms && (end_requested() || due_now())) return FileCondition::interrupted;
  auto wake = WaitClock::now() + tick;
  if (until) wake = std::min(wake, *until);
  if (heed_terms && wait_terms().due) wake = std::min(wake, *wait_terms().due);
  if (signal_wakeup_fd() < 0) {
    // No handler of ours (a test process): the timer's signal would end the
    // process, so the lock is tried again after a nap instead.
    const auto tried = lock_operation(handle, F_WRLCK);
    if (tried != FileCondition::lock_conflict) return tried;
    nap(ms_until(wake));
    return FileCondition::interrupted;
  }
  wake_me_at(wake);
  const auto result = lock_operation(handle, F_WRLCK, F_SETLKW);
  wake_me_at(std::nullopt);
  return result;
}

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_from(status);
}

std::optional<FileIdentity> identity_of(int handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return std::nullopt;
  return identity_from(status);
}

NameTarget target_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return S_ISREG(status.st_mode) ? NameTarget::regular_file : NameTarget::other;
  if (::lstat(path.c_str(), &status) == 0) return NameTarget::other;  // a link to nothing
  return errno == ENOENT ? NameTarget::nothing : NameTarget::other;
}

std::optional<std::uint64_t> link_count(int handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_nlink);
}

std::optional<std::string> entry_naming(const std::string& directory, const FileIdentity& identity) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
  if (!listing) return std::nullopt;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (entry->d_ino != identity.inode) continue;
    struct stat status {};
    if (::fstatat(::dirfd(listing.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        identity_from(status) == identity && S_ISREG(status.st_mode)) {
      return std::string(entry->d_name);
    }
  }
  return std::nullopt;
}

}  // namespace qevnet::platform
