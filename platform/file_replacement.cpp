#include "platform/file_replacement.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/file_system.h"

namespace qevnet::platform {
namespace {

constexpr int longest_link_chain = 40;  // as the kernel allows before ELOOP
constexpr std::size_t longest_component = NAME_MAX;

std::string system_words(int error) { return std::system_category().message(error); }

std::string directory_part(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

FoundKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FoundKind::regular;
  if (S_ISDIR(mode)) return FoundKind::directory;
  if (S_ISFIFO(mode)) return FoundKind::fifo;
  if (S_ISCHR(mode)) return FoundKind::character_device;
  if (S_ISBLK(mode)) return FoundKind::block_device;
  if (S_ISSOCK(mode)) return FoundKind::socket;
  return FoundKind::other;
}

// Follows the symbolic links that `path` ends in, to the name they lead to
// (which need not exist yet). Returns 0 or an errno value.
int follow_links(std::string& path) {
  for (int hops = 0;; ++hops) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(status.st_mode)) return 0;
    if (hops == longest_link_chain) return ELOOP;
    std::string target(PATH_MAX, '\0');
    const auto length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return errno;
    target.resize(static_cast<std::size_t>(length));
    if (target.empty() || target.front() != '/') {
      const auto slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = target;
  }
}

// "<name>.tmp-" and eight hex digits beside `target`, its name shortened
// (at a character boundary) where the whole would pass one component's
// length.
std::string temporary_name(const std::string& target, unsigned random) {
  const auto slash = target.rfind('/');
  const std::size_t base_start = slash == std::string::npos ? 0 : slash + 1;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".tmp-%08x", random);
  const std::size_t base_length = target.size() - base_start;
  std::size_t keep = std::min(base_length, longest_component - std::char_traits<char>::length(suffix));
  while (keep > 0 && keep < base_length &&
         (static_cast<unsigned char>(target[base_start + keep]) & 0xC0) == 0x80) {
    --keep;
  }
  return target.substr(0, base_start + keep) + suffix;
}

struct Created {
  int handle = -1;
  int error = 0;
  std::string name;
};

// A new file that nobody else has opened: a name that is taken (a stale
// leftover, another writer's file) is simply passed by.
Created create_temporary(const std::string& target, mode_t mode) {
  std::random_device random;
  Created created;
  for (int attempt = 0; attempt < 100; ++attempt) {
    created.name = temporary_name(target, random());
    do {
      created.handle =
          ::open(created.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (created.handle < 0 && errno == EINTR);
    if (created.handle >= 0) return created;
    created.error = errno;
    if (created.error != EEXIST) break;
  }
  return created;
}

int write_all(int handle, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto put = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;  // no progress and no reason: the device took nothing
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

int sync_handle(int handle) {
  while (call_sync(handle) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL ? 0 : errno;  // a file system that has nothing to sync
  }
  return 0;
}

// Gives the new file the old one's owner and group where that is allowed
// (a member of the group may at least keep the group). True when both carry
// over.
bool carry_over_owner(int handle, const struct stat& old) {
  struct stat now {};
  if (::fstat(handle, &now) != 0) return false;
  if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
  if (::fchown(handle, old.st_uid, old.st_gid) != 0) ::fchown(handle, static_cast<uid_t>(-1), old.st_gid);
  return ::fstat(handle, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
}

// Makes the rename durable. A directory that cannot be opened for reading
// cannot be synchronised by anyone; only a failing sync counts.
int sync_directory(const std::string& directory) {
  const int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return 0;
  const int error = sync_handle(handle);
  ::close(handle);
  return error;
}

// Holds back the signals that would end the process between creating the
// temporary file and renaming or removing it, and turns a file size limit
// into a write error, for as long as the object lives.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_mask_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &previous_file_size_);
  }
  ~HeldSignals() {
    ::sigaction(SIGXFSZ, &previous_file_size_, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_mask_{};
  struct sigaction previous_file_size_ {};
};

}  // namespace

Replacement replace_file_content(const std::string& path, std::string_view bytes) {
  Replacement result;
  result.target = path;
  if (const int error = follow_links(result.target)) {
    result.reason = system_words(error);
    return result;
  }
  struct stat old {};
  const bool exists = ::lstat(result.target.c_str(), &old) == 0;
  if (exists) {
    result.found = kind_of(old.st_mode);
    result.links = old.st_nlink;
    if (result.found != FoundKind::regular) {
      result.outcome = Replacement::Outcome::not_regular;
      return result;
    }
    if (old.st_nlink > 1) {
      result.outcome = Replacement::Outcome::other_links;
      return result;
    }
  }

  const HeldSignals held;
  // A new file gets what any new file gets (0666 less the umask); a
  // replacement starts private and takes the old bits once it is complete.
  const Created created = create_temporary(result.target, exists ? 0600 : 0666);
  if (created.handle < 0) {
    result.reason = system_words(created.error);
    return result;
  }
  int error = write_all(created.handle, bytes);
  if (error == 0 && exists) {
    result.owner_changed = !carry_over_owner(created.handle, old);
    if (::fchmod(created.handle, old.st_mode & 07777) != 0) error = errno;
  }
  if (error == 0) error = sync_handle(created.handle);
  if (::close(created.handle) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0 && ::rename(created.name.c_str(), result.target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(created.name.c_str());
    result.reason = system_words(error);
    result.owner_changed = false;
    return result;
  }
  if (const int sync_error = sync_directory(directory_part(result.target))) {
    result.outcome = Replacement::Outcome::replaced_not_synchronised;
    result.reason = system_words(sync_error);
    return result;
  }
  result.outcome = Replacement::Outcome::replaced;
  return result;
}

}  // namespace qevnet::platform
