#include "base/run_log.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/escaped_text.h"

namespace qevnet::base {
namespace {

constexpr std::array reason_names = {
    std::pair{RunEndReason::completed, std::string_view("completed")},
    std::pair{RunEndReason::break_key, std::string_view("break")},
    std::pair{RunEndReason::hang_up, std::string_view("hang-up")},
    std::pair{RunEndReason::time_left, std::string_view("time-left")},
    std::pair{RunEndReason::idle, std::string_view("idle")},
    std::pair{RunEndReason::error, std::string_view("error")},
    std::pair{RunEndReason::signal, std::string_view("signal")},
};

constexpr std::string_view program_tag = "qevnet[";

// A quoted value: escaped_text already writes controls and stray bytes as
// \xHH and a backslash as \\; the quote is the one byte left to escape.
std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : escaped_text(bytes)) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

void append_caller(std::string& out, const RunCaller& caller) {
  if (caller.node) out += " node=" + std::to_string(*caller.node);
  if (caller.name) out += " name=" + quoted(*caller.name);
  if (caller.handle) out += " handle=" + quoted(*caller.handle);
  if (caller.remote) out += *caller.remote ? " remote=yes" : " remote=no";
}

template <typename Number>
std::optional<Number> number_from(std::string_view text) {
  Number value{};
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct Field {
  std::string_view key;
  std::string value;
};

// Reads `key=value` or `key="..."` at `pos`, moving past it and the blank
// behind it; nothing when the text there is no field.
std::optional<Field> read_field(std::string_view text, std::size_t& pos) {
  const auto equals = text.find('=', pos);
  if (equals == std::string_view::npos || equals == pos) return std::nullopt;
  Field field{text.substr(pos, equals - pos), {}};
  if (field.key.find(' ') != std::string_view::npos) return std::nullopt;
  std::size_t at = equals + 1;
  if (at < text.size() && text[at] == '"') {
    for (++at;; ++at) {
      if (at >= text.size()) return std::nullopt;  // no closing quote
      const char c = text[at];
      if (c == '"') break;
      if (c != '\\') {
        field.value += c;
        continue;
      }
      if (++at >= text.size()) return std::nullopt;
      if (text[at] == 'x') {
        if (at + 2 >= text.size()) return std::nullopt;
        const int high = hex_digit(text[at + 1]), low = hex_digit(text[at + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        field.value += static_cast<char>(high * 16 + low);
        at += 2;
      } else {
        field.value += text[at];
      }
    }
    ++at;
  } else {
    const auto blank = text.find(' ', at);
    const auto end = blank == std::string_view::npos ? text.size() : blank;
    field.value = std::string(text.substr(at, end - at));
    at = end;
  }
  if (at < text.size() && text[at] != ' ') return std::nullopt;
  pos = at < text.size() ? at + 1 : at;
  return field;
}

std::optional<RunFileIdentity> identity_from(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto device = number_from<std::uint64_t>(text.substr(0, colon));
  const auto inode = number_from<std::uint64_t>(text.substr(colon + 1));
  if (!device || !inode) return std::nullopt;
  return RunFileIdentity{*device, *inode};
}

// Applies one field to `line`; false when a known field's value is wrong.
bool apply_field(RunLogLine& line, const Field& field) {
  const auto& [key, value] = field;
  if (key == "node") return (line.caller.node = number_from<long>(value)).has_value();
  if (key == "name") return line.caller.name = value, true;
  if (key == "handle") return line.caller.handle = value, true;
  if (key == "remote") {
    if (value != "yes" && value != "no") return false;
    return line.caller.remote = value == "yes", true;
  }
  if (line.event != RunEvent::end) return true;
  if (key == "reason") {
    for (const auto& [reason, name] : reason_names) {
      if (name == value) return line.reason = reason, true;
    }
    return false;
  }
  if (key == "error") {
    const auto number = number_from<int>(value);
    return number && (line.error_number = *number, true);
  }
  if (key == "cause") return line.cause = value, true;
  if (key == "signal") return line.signal_name = value, true;
  if (key == "records") {
    const auto count = number_from<std::size_t>(value);
    return count && (line.records = *count, true);
  }
  if (key == "offset") return (line.offset = number_from<std::int64_t>(value)).has_value();
  if (key == "file") return (line.file = identity_from(value)).has_value();
  return true;  // a field of a later version
}

}  // namespace

std::string_view reason_name(RunEndReason reason) {
  for (const auto& [known, name] : reason_names) {
    if (known == reason) return name;
  }
  return "error";
}

std::string utc_timestamp(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds(seconds)};
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::optional<std::int64_t> parse_utc_timestamp(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SSZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const auto part = [&text](std::size_t at, std::size_t length) { return number_from<int>(text.substr(at, length)); };
  const auto year = part(0, 4), month = part(5, 2), day = part(8, 2);
  const auto hour = part(11, 2), minute = part(14, 2), second = part(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const auto time = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
  return time.time_since_epoch().count();
}

std::string format_run_log_line(const RunLogLine& line) {
  std::string out = utc_timestamp(line.time) + " " + std::string(program_tag) + std::to_string(line.pid) + "] ";
  if (line.event == RunEvent::start) {
    out += "start";
  } else {
    out += "end reason=";
    out += reason_name(line.reason);
    if (line.reason == RunEndReason::error) {
      out += " error=" + std::to_string(line.error_number) + " cause=" + quoted(line.cause);
    }
    if (line.reason == RunEndReason::signal) out += " signal=" + line.signal_name;
    out += " records=" + std::to_string(line.records);
    if (line.offset) out += " offset=" + std::to_string(*line.offset);
    if (line.file) out += " file=" + std::to_string(line.file->device) + ":" + std::to_string(line.file->inode);
  }
  append_caller(out, line.caller);
  return out + "\n";
}

std::optional<RunLogLine> parse_run_log_line(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  RunLogLine line;
  // TIME qevnet[PID] EVENT
  const auto first_blank = text.find(' ');
  if (first_blank == std::string_view::npos) return std::nullopt;
  const auto time = parse_utc_timestamp(text.substr(0, first_blank));
  if (!time) return std::nullopt;
  line.time = *time;
  std::size_t pos = first_blank + 1;
  if (text.substr(pos, program_tag.size()) != program_tag) return std::nullopt;
  pos += program_tag.size();
  const auto close = text.find("] ", pos);
  if (close == std::string_view::npos) return std::nullopt;
  const auto pid = number_from<long>(text.substr(pos, close - pos));
  if (!pid) return std::nullopt;
  line.pid = *pid;
  pos = close + 2;
  const auto event_end = std::min(text.find(' ', pos), text.size());
  const auto event = text.substr(pos, event_end - pos);
  if (event == "start") {
    line.event = RunEvent::start;
  } else if (event == "end") {
    line.event = RunEvent::end;
  } else {
    return std::nullopt;
  }
  pos = event_end < text.size() ? event_end + 1 : event_end;
  bool has_reason = line.event == RunEvent::start, has_records = line.event == RunEvent::start;
  while (pos < text.size()) {
    const auto field = read_field(text, pos);
    if (!field || !apply_field(line, *field)) return std::nullopt;
    has_reason = has_reason || field->key == "reason";
    has_records = has_records || field->key == "records";
  }
  if (!has_reason || !has_records) return std::nullopt;
  return line;
}

}  // namespace qevnet::base
