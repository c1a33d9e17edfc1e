#include "files/application_file.h"

#include <algorithm>
#include <optional>

#include "base/run_time_error.h"
#include "base/escaped_text.h"
#include "files/file_errors.h"
#include "platform/file_names.h"

namespace qevnet::files {
namespace {

using base::ErrorCode;
using base::raise_error;
using platform::FileCondition;
using platform::OpenMode;
namespace error = base::error;

// The last bytes of a file together with its size.
struct FileEnd {
  std::int64_t size = 0;
  std::int64_t tail_start = 0;
  std::vector<std::uint8_t> tail;
  FileCondition condition = FileCondition::ok;
};

FileEnd read_file_end(int handle) {
  FileEnd end;
  const auto size = platform::file_size(handle);
  end.condition = size.condition;
  if (end.condition != FileCondition::ok) return end;
  end.size = size.size;
  end.tail_start = std::max<std::int64_t>(0, end.size - end_mark_search_length);
  end.tail.resize(static_cast<std::size_t>(end.size - end.tail_start));
  if (end.tail.empty()) return end;
  const auto moved = platform::read_at(handle, end.tail_start, end.tail);
  end.tail.resize(moved.bytes);
  end.condition = moved.condition;
  return end;
}

// Whether the file's end can be read, under the lock, so that a file that
// cannot be read fails at the opening rather than at the close; the error
// to raise, or 0.
ErrorCode check_file_end(const OpenFile& file, const LockWaiting& waiting) {
  FileLock lock(file.handle);
  lock.wait(LockNeed::to_open, waiting, file.resolved_name);
  const auto end = read_file_end(file.handle);
  return end.condition == FileCondition::ok ? 0 : access_error(end.condition);
}

ErrorCode write_error(const platform::Appended& moved) {
  if (const auto device = device_level_error(moved.condition)) return *device;
  if (moved.bytes > 0 || moved.condition == FileCondition::no_space) return error::disk_full;
  return access_error(moved.condition);
}

ErrorCode open_error(FileCondition condition) {
  if (const auto device = device_level_error(condition)) return *device;
  switch (condition) {
    case FileCondition::path_not_found: return error::path_not_found;
    case FileCondition::bad_name: return error::bad_file_name;
    default: return error::path_file_access_error;
  }
}

ErrorCode create_error(FileCondition condition) {
  if (condition == FileCondition::directory_full) return error::too_many_files;
  return open_error(condition);
}

bool is_denial(FileCondition condition) {
  return condition == FileCondition::access_denied || condition == FileCondition::lock_conflict ||
         condition == FileCondition::write_protected;
}

// Read and write access is denied: writing alone still tells 75 from 70.
[[noreturn]] void raise_denied_access(const std::string& path, std::string_view name) {
  const auto reason = platform::last_failure_reason();
  const auto alone = platform::open_file(path, OpenMode::write_only);
  if (alone.condition == FileCondition::ok) {
    platform::close_handle(alone.handle);
    raise_file_failure(file_failure(error::path_file_access_error, "cannot open", reason), name);
  }
  const auto code = is_denial(alone.condition) ? access_error(alone.condition) : open_error(alone.condition);
  raise_file_failure(file_failure(code, "cannot open"), name);
}

// Opens the file for reading and writing, creating it empty when absent;
// a failure names it `name`.
int open_or_create(const std::string& path, std::string_view name) {
  auto opened = platform::open_file(path, OpenMode::read_append);
  if (opened.condition == FileCondition::not_found) {
    const auto created = platform::create_empty_file(path);
    // Another run may have created it a moment ago: that is as good.
    if (created != FileCondition::ok && created != FileCondition::already_exists) {
      raise_file_failure(file_failure(create_error(created), "cannot create"), name);
    }
    opened = platform::open_file(path, OpenMode::read_append);
  }
  if (opened.condition == FileCondition::ok) return opened.handle;
  if (opened.condition == FileCondition::interrupted) throw base::StepInterrupted();
  if (is_denial(opened.condition)) raise_denied_access(path, name);
  raise_file_failure(file_failure(open_error(opened.condition), "cannot open"), name);
}

std::string shown(std::string_view name) { return base::escaped_text(name); }

// Where a close's records go, and how they got there.
struct Destination {
  int handle = -1;  // the file to append to; -1: none, the operator's log takes them
  RecordsWent went = RecordsWent::nowhere;
};

// The file the name names now, opened or created; -1 when it cannot be.
int open_named_file(const std::string& path) {
  try {
    return open_or_create(path, path);
  } catch (const base::RunTimeError&) {
    return -1;
  } catch (const base::StepInterrupted&) {
    return -1;
  }
}

// The file the run opened, when someone can still see it; else the log.
Destination opened_file_or_log(const OpenFile& file, std::string_view why, const LockWaiting& waiting) {
  const auto links = platform::link_count(file.handle);
  if (!links || *links == 0) return {-1, RecordsWent::operator_log};
  const auto slash = file.given_name.rfind('/');
  const auto directory = file.given_name.substr(0, slash == 0 ? 1 : slash);
  const auto entry = platform::entry_naming(directory, file.identity);
  if (waiting.note) {
    waiting.note(shown(file.given_name) + " " + std::string(why) + "; the answers went to " +
                 (entry ? shown(directory + "/" + *entry) + ", the file this run opened"
                        : "the file this run opened, now under another name (inode " +
                              std::to_string(file.identity.inode) + ")"));
  }
  return {file.handle, RecordsWent::opened_file_kept};
}

// Looks the name up as the opening did: the same file, another regular file
// (the opened one moved away), nothing (deleted: created again), or
// something no record belongs in.
Destination find_destination(const OpenFile& file, const LockWaiting& waiting) {
  // Still there as found: a file of another spelling made meanwhile does
  // not take the records away from it.
  if (platform::identity_of(file.resolved_name) == file.identity) return {file.handle, RecordsWent::opened_file};
  const auto path = platform::resolve_file_name(file.given_name);
  switch (platform::target_of(path)) {
    case platform::NameTarget::regular_file: {
      const auto named = platform::identity_of(path);
      if (named && *named == file.identity) return {file.handle, RecordsWent::opened_file};
      if (const int handle = open_named_file(path); handle >= 0) return {handle, RecordsWent::file_named_now};
      return opened_file_or_log(file, "cannot be opened", waiting);
    }
    case platform::NameTarget::nothing:
      if (const int handle = open_named_file(path); handle >= 0) return {handle, RecordsWent::file_named_now};
      return opened_file_or_log(file, "was removed and cannot be made again", waiting);
    case platform::NameTarget::other: break;
  }
  return opened_file_or_log(file, "is no longer a regular file", waiting);
}

// Cuts off an end mark before the append, unless the file changed since the
// mark was found (a writer without the lock): then the records go behind
// it, and nothing is lost.
ErrorCode cut_end_mark(int handle) {
  const auto end = read_file_end(handle);
  if (end.condition != FileCondition::ok) return access_error(end.condition);
  const auto mark = end_mark_offset(end.tail);
  if (mark == end.tail.size()) return 0;
  const auto now = platform::file_size(handle);
  if (now.condition == FileCondition::ok && now.size == end.size) {
    platform::cut_file(handle, end.tail_start + static_cast<std::int64_t>(mark));
  }
  return 0;
}

// The records from `first` on, in full, escaped, one per line, so that
// the sysop can put them back.
void log_records(const OpenFile& file, std::size_t first, std::string_view why, const LockWaiting& waiting) {
  if (!waiting.note || first >= file.record_ends.size()) return;
  const auto count = file.record_ends.size() - first;
  waiting.note(shown(file.given_name) + " " + std::string(why) + ": " + std::to_string(count) + " of " +
               std::to_string(file.record_ends.size()) + " answers follow, one record per line");
  std::size_t from = first == 0 ? 0 : file.record_ends[first - 1];
  for (std::size_t k = first; k < file.record_ends.size(); ++k) {
    const auto to = file.record_ends[k];
    waiting.note(shown(std::string_view(file.records).substr(from, to - from - 2)));  // without CR LF
    from = to;
  }
}

// Appends the records in one write. A write cut short is cut back to the
// end of the last whole record, unless another writer appended behind it
// meanwhile; the records left out go to the operator's log.
ErrorCode append_records(int handle, const OpenFile& file, const LockWaiting& waiting, RecordsReport& report) {
  if (const auto failure = cut_end_mark(handle)) return failure;
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.records.data()), file.records.size());
  const auto moved = platform::append_bytes(handle, bytes);
  const auto whole = static_cast<std::size_t>(
      std::upper_bound(file.record_ends.begin(), file.record_ends.end(), moved.bytes) - file.record_ends.begin());
  const std::size_t kept = whole == 0 ? 0 : file.record_ends[whole - 1];
  if (moved.bytes > kept && moved.start >= 0) {
    const auto now = platform::file_size(handle);
    const auto torn_end = moved.start + static_cast<std::int64_t>(moved.bytes);
    if (now.condition == FileCondition::ok && now.size == torn_end) {
      platform::cut_file(handle, moved.start + static_cast<std::int64_t>(kept));
    }
  }
  report.records_in_file = whole;
  report.start = whole > 0 ? moved.start : -1;
  if (moved.bytes == bytes.size()) return 0;
  log_records(file, whole, "could not take them all", waiting);
  return write_error(moved);
}

// Writes the records where the name leads at the close, under the lock of
// that file; the error to raise, or 0.
ErrorCode write_records(OpenFile& file, const LockWaiting& waiting, RecordsReport& report) {
  if (file.records.empty()) return 0;  // an opening alone changes nothing
  std::optional<FileLock> lock(std::in_place, file.handle);
  report.without_lock = !lock->wait(LockNeed::to_close, waiting, file.resolved_name);
  const auto destination = find_destination(file, waiting);
  report.went = destination.went;
  if (destination.handle < 0) {
    log_records(file, 0, "can reach no file", waiting);
    return 0;
  }
  if (destination.handle != file.handle) {
    lock.reset();
    platform::close_handle(file.handle);
    file.handle = destination.handle;
    file.identity = platform::identity_of(file.handle).value_or(platform::FileIdentity{});
    lock.emplace(file.handle);
    report.without_lock = !lock->wait(LockNeed::to_close, waiting, file.resolved_name);
  }
  report.file = file.identity;
  const auto failure = append_records(file.handle, file, waiting, report);
  if (report.records_in_file == 0) report.went = RecordsWent::nowhere;
  return failure;
}

// A failure that leaves the data off the disk: a full disk stays "Disk full".
ErrorCode closing_error(FileCondition condition) {
  return condition == FileCondition::no_space ? error::disk_full : access_error(condition);
}

OpenFile& numbered_file(FileTable& table, int number) {
  const auto found = number >= 1 && number <= 255 ? table.files.find(static_cast<std::uint8_t>(number))
                                                   : table.files.end();
  if (found == table.files.end()) raise_error(error::bad_file_name_or_number);
  return found->second;
}

void refuse_second_opening(const FileTable& table, int number, const std::string& resolved,
                           const std::string& path) {
  if (table.files.contains(static_cast<std::uint8_t>(number))) raise_error(error::file_already_open);
  const auto identity = platform::identity_of(path);
  for (const auto& [_, open] : table.files) {
    if (open.resolved_name == resolved || (identity && *identity == open.identity)) {
      raise_error(error::file_already_open);
    }
  }
}

}  // namespace

std::size_t end_mark_offset(std::span<const std::uint8_t> tail) {
  std::size_t search_from = 0;
  for (std::size_t i = 0; i + 1 < tail.size(); ++i) {
    if (tail[i] == '\r' && tail[i + 1] == '\n') search_from = i + 2;
  }
  const auto mark = std::find(tail.begin() + static_cast<std::ptrdiff_t>(search_from), tail.end(), end_of_file_mark);
  return static_cast<std::size_t>(mark - tail.begin());
}

void open_for_append(FileTable& table, std::string_view name, int number) {
  const auto path = resolve_checked_name(name);
  if (number < 1 || number > 255) raise_error(error::bad_file_name_or_number);
  const auto resolved = platform::absolute_name(path);
  refuse_second_opening(table, number, resolved, path);
  OpenFile file;
  file.number = static_cast<std::uint8_t>(number);
  file.name = std::string(name);
  file.handle = open_or_create(path, file.name);
  file.resolved_name = resolved;
  // Most often the very spelling asked for: the working directory is looked up once.
  file.given_name = path == name ? resolved : platform::absolute_name(std::string(name));
  file.identity = platform::identity_of(file.handle).value_or(platform::FileIdentity{});
  ErrorCode failure = 0;
  try {
    failure = check_file_end(file, table.lock_waiting);
  } catch (...) {
    platform::close_handle(file.handle);
    throw;
  }
  if (failure != 0) {
    const auto cause = file_failure(failure, "cannot read");
    platform::close_handle(file.handle);
    raise_file_failure(cause, file.name);
  }
  table.files.emplace(file.number, std::move(file));
}

void write_quoted(FileTable& table, int number, std::string_view text) {
  auto& file = numbered_file(table, number);
  file.records.reserve(file.records.size() + text.size() + 4);
  file.records += '"';
  file.records += text;
  file.records += "\"\r\n";
  file.record_ends.push_back(file.records.size());
}

void close_file(FileTable& table, int number) {
  const auto found = table.files.find(static_cast<std::uint8_t>(number & 0xFF));
  if (found == table.files.end()) return;
  auto& file = found->second;
  RecordsReport report;
  report.records = file.record_ends.size();
  report.file = file.identity;
  FileFailure failure;
  if (const auto code = write_records(file, table.lock_waiting, report)) failure = file_failure(code, "cannot write");
  table.closed[found->first] = report;
  // Durable before the file counts as closed: a crash after this loses nothing.
  const auto synced = platform::sync_file(file.handle);
  if (!failure && synced != FileCondition::ok) failure = file_failure(closing_error(synced), "cannot save");
  const auto closed = platform::close_handle(file.handle);
  if (!failure && closed != FileCondition::ok) failure = file_failure(closing_error(closed), "cannot save");
  const std::string name = file.name;
  table.files.erase(found);
  if (failure) raise_file_failure(failure, name);
}

void close_all_files(FileTable& table) {
  while (!table.files.empty()) close_file(table, table.files.begin()->first);
}

}  // namespace qevnet::files
