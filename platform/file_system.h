#pragma once
// File calls with a condition result instead of errno. Every descriptor is
// opened close-on-exec. A call that a signal interrupts is retried, unless
// the signal asked the run to end: then an open or a read that was waiting
// (a FIFO with no writer, say) gives up with `interrupted`.
#include <cstddef>
#include <cstdint>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qevnet::platform {

// The failures that the callers tell apart. The device-level ones have
// error numbers of their own; the others are mapped by each caller.
enum class FileCondition {
  ok,
  not_found,           // the file does not exist, its directory does
  path_not_found,      // a directory on the path does not exist or is no directory
  already_exists,      // an exclusive create found the name taken
  access_denied,       // permissions, or a directory where a file should be
  lock_conflict,       // the file is busy: locked, or a running program's image
  directory_full,      // a create found no room for another entry
  no_space,            // the disk, the quota or the file size limit is exhausted
  too_many_open,       // no free descriptor in the process or the system
  bad_name,            // the name is too long or not allowed by the file system
  write_protected,     // read-only file system
  device_unavailable,  // no such device behind the name
  not_ready,           // no medium in the drive
  media_error,         // a medium the drive cannot read
  device_io,           // input/output error of the device
  interrupted,         // a wait given up because the run is asked to end
  other,
};

std::string_view condition_name(FileCondition condition);

// The system's own words for why the last file call of this module failed
// ("Permission denied"), for the operator's log. The program has one thread,
// so the call that failed is the one the caller just made.
std::string last_failure_reason();

// The condition for an errno value from any call. ENOENT reads as a missing
// file; the calls that can tell a missing directory apart do so themselves.
FileCondition condition_from_errno(int error);

// The same for an exclusive create. All an empty file needs is an inode and
// a directory entry, so running out of space there means the directory can
// take no further entry (Linux does not say which of the two ran out).
FileCondition create_condition_from_errno(int error);

// read_append: every write goes to the file's end as it is at that moment,
// whoever else writes, locked or not.
enum class OpenMode { read_only, read_write, write_only, read_append };

struct OpenResult {
  int handle = -1;  // valid only when the condition is ok
  FileCondition condition = FileCondition::other;
};

// Opens an existing file. A directory is refused as access_denied in every
// mode (Linux itself lets one be opened for reading).
OpenResult open_file(const std::string& path, OpenMode mode);

// Creates an ordinary empty file (mode 0666 less the umask) and closes it
// at once; the new directory entry is synchronised as far as the host allows.
FileCondition create_empty_file(const std::string& path);

struct Transfer {
  std::size_t bytes = 0;  // bytes moved, also when the condition is not ok
  FileCondition condition = FileCondition::ok;
};

// Reads until `into` is full or the file ends: fewer bytes with an ok
// condition mean the end of the file was reached.
Transfer read_bytes(int handle, std::span<std::uint8_t> into);

// Writes all of `bytes`. A partial write is continued, so that a count
// below the size always comes with the condition that stopped the write.
Transfer write_bytes(int handle, std::span<const std::uint8_t> bytes);

// Appends `bytes` in a single write, never continued: a second write could
// land behind another writer's. Fewer bytes than given come with the
// condition that stopped the write (no_space when the host said nothing).
struct Appended {
  std::size_t bytes = 0;
  std::int64_t start = -1;  // the offset the first byte went to; -1 when none went
  FileCondition condition = FileCondition::ok;
};
Appended append_bytes(int handle, std::span<const std::uint8_t> bytes);

// The system call behind append_bytes, for tests that must stop a writer
// inside its write; write(2) unless a test replaced it.
using WriteCall = long (*)(int handle, const void* bytes, std::size_t count);
WriteCall replace_write_call(WriteCall call);

// Shortens the file to `size` bytes.
FileCondition cut_file(int handle, std::int64_t size);

struct SizeResult {
  std::int64_t size = 0;
  FileCondition condition = FileCondition::ok;
};
SizeResult file_size(int handle);

// Reads from `position` on, without moving the file's offset, until `into`
// is full or the file ends (fewer bytes with an ok condition).
Transfer read_at(int handle, std::int64_t position, std::span<std::uint8_t> into);

// Forces the file's data to stable storage. A file that cannot be
// synchronised at all (a device, a pipe) counts as synchronised.
FileCondition sync_file(int handle);

// The system call behind sync_file and the file replacement's syncs, for
// tests that must see it made or make it fail; fsync(2) unless a test
// replaced it. call_sync makes it.
using SyncCall = int (*)(int handle);
SyncCall replace_sync_call(SyncCall call);
int call_sync(int handle);

// Closes the descriptor; it is gone afterwards whatever the result.
FileCondition close_handle(int handle);

// An exclusive advisory lock on the whole file, if it is free now: ok, or
// lock_conflict while another process holds it. The lock belongs to the
// process: closing ANY descriptor of the same file in this process releases
// it.
FileCondition try_lock_whole_file(int handle);
FileCondition unlock_whole_file(int handle);
// Blocks until the lock is ours (ok), or gives up with `interrupted` at a
// request signal, at `until`, at the run's due moment or at a short tick,
// after which the caller looks at what woke it and may wait again. Without
// `heed_terms` (the end is under way already) only `until` and the tick.
FileCondition wait_for_whole_file_lock(int handle, std::optional<std::chrono::steady_clock::time_point> until,
                                       bool heed_terms = true);

// Which file a name or a descriptor stands for, whatever it is called.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identity_of(const std::string& path);
std::optional<FileIdentity> identity_of(int handle);

// What a name stands for now, its links followed; a link that leads nowhere
// counts as `other`.
enum class NameTarget { nothing, regular_file, other };
NameTarget target_of(const std::string& path);

// How many names the open file still has: 0 once it was deleted.
std::optional<std::uint64_t> link_count(int handle);

// The entry of `directory` that names the file `identity`, if one does.
std::optional<std::string> entry_naming(const std::string& directory, const FileIdentity& identity);

}  // namespace qevnet::platform
