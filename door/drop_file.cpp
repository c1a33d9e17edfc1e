/*
 * Turns the bytes of a drop file into a DoorInfo, or into a problem that names the line at fault.
 * Reading from disk is a thin step in front: the bytes come in under a size limit and go on to the
 * parser with the path. The parser splits them into lines and lets the file's name choose which
 * format function runs. Each of those first checks the line count, then asks Lines for typed
 * values; the first check that fails ends the parse. The lines are views into the content, which
 * must outlive the parse, while the result holds its own text.
 */
#include "door/drop_file.h"

#include <charconv>
#include <climits>
#include <vector>

#include "base/escaped_text.h"
#include "platform/bounded_read.h"
#include "platform/file_names.h"

namespace qevnet::door {
namespace {

// Long enough to recognise what a line holds, short enough for one line.
constexpr std::size_t longest_quote = 40;

// Thrown inside the parser only, caught by parse_drop_file.
struct Bad {
  DropFileProblem problem;
};

[[noreturn]] void fail(std::size_t line, std::string what) {
  throw Bad{{static_cast<int>(line), std::move(what)}};
}

// The cut comes before the escaping, so the limit counts the file's bytes: 40 escape bytes still
// come out as 160 characters.
std::string quoted(std::string_view text) {
  const bool cut = text.size() > longest_quote;
  std::string out = "'";
  out += base::escaped_text(cut ? text.substr(0, longest_quote) : text);
  if (cut) out += "...";
  out += '\'';
  return out;
}

// Empty content gives no lines, and a final line end adds no empty one, because the loop stops
// once `start` reaches the size.
std::vector<std::string_view> split_lines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = content.size();
    std::string_view line = content.substr(start, end - start);
    // One CR goes at most: "2\r\r\n" leaves "2\r", which then fails as a number.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (last && line == "\x1a") break;  // DOS tools end a text file with a mark
    lines.push_back(line);
    // After an unended last line this is one past the size, which ends the loop.
    start = end + 1;
  }
  return lines;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_blank(std::string_view text) { return trimmed(text).empty(); }

enum class Reading { number, too_large, not_a_number };

// from_chars skips no blanks and takes no plus sign, so callers trim first. On failure `value`
// stays as it was.
Reading read_number(std::string_view digits, long long& value) {
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) return Reading::too_large;
  // Parsing stops at the first byte that is no digit, so "7x" succeeds with 7; only the end
  // pointer shows that something was left over.
  if (error != std::errc() || end != digits.data() + digits.size()) return Reading::not_a_number;
  return Reading::number;
}

// Only `text` is trimmed; `word` has to come without blanks.
bool is_word(std::string_view text, std::string_view word) {
  return platform::same_name_ignoring_case(trimmed(text), word);
}

// The parsed file: its lines and what they hold, every failure naming the
// line. A line read for a value that is blank gives no value.
class Lines {
 public:
  explicit Lines(std::vector<std::string_view> lines) : lines_(std::move(lines)) {}

  std::size_t count() const { return lines_.size(); }
  // Lines count from 1 as in the format description. at() throws for a line that is not there, and
  // that exception is not a Bad, so need_lines has to run first.
  std::string_view text(std::size_t line) const { return lines_.at(line - 1); }
  std::string_view trimmed_text(std::size_t line) const { return trimmed(text(line)); }
  std::string quoted_line(std::size_t line) const { return quoted(trimmed_text(line)); }

  std::optional<long long> number(std::size_t line) const {
    const std::string_view digits = trimmed_text(line);
    if (digits.empty()) return std::nullopt;
    long long value = 0;
    switch (read_number(digits, value)) {
      case Reading::number: break;
      case Reading::too_large: fail(line, quoted(digits) + " is out of range");
      case Reading::not_a_number: fail(line, quoted(digits) + " is not a number");
    }
    return value;
  }

  // The number if the line holds one, else nothing: for a line that only
  // matters when it holds one.
  std::optional<long long> number_if_any(std::size_t line) const {
    long long value = 0;
    // A blank line ends here too, since from_chars finds no digit in it.
    if (read_number(trimmed_text(line), value) != Reading::number) return std::nullopt;
    return value;
  }

  std::optional<int> int_number(std::size_t line) const {
    const auto value = number(line);
    // The value was read as long long, so 4294967296 arrives whole and is refused instead of being
    // cut to 0.
    if (value && (*value < INT_MIN || *value > INT_MAX)) fail(line, quoted_line(line) + " is out of range");
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
  }

  // Boards that mean "no limit" write huge numbers: those count as the
  // longest time left, so that no clock arithmetic can overflow.
  std::optional<std::chrono::seconds> time_left(std::size_t line, long long seconds_per_unit) const {
    const auto value = number(line);
    if (!value) return std::nullopt;
    if (*value < 0) fail(line, quoted_line(line) + " is a negative time");
    const long long longest = longest_time_left.count();
    // Dividing the limit instead of multiplying the value keeps the product from overflowing. For
    // minutes the limit is 86400 / 60 = 1440: 1440 is multiplied out to a full day, 1441 is
    // capped. The unit must be above zero.
    if (*value > longest / seconds_per_unit) return longest_time_left;
    return std::chrono::seconds(*value * seconds_per_unit);
  }

  std::optional<int> screen_rows(std::size_t line) const {
    const auto rows = int_number(line);
    if (rows && *rows < 0) fail(line, quoted_line(line) + " is not a screen length");
    // 0 and blank both mean that the length is unknown.
    return rows && *rows > 0 ? rows : std::nullopt;
  }

  int node(std::size_t line) const { return int_number(line).value_or(0); }

  // A yes-or-no line written as one of two words; blank: `blank`.
  bool either(std::size_t line, std::string_view yes, std::string_view no, bool blank) const {
    // Blank has to be tested first, as an empty line matches neither word and would fail below.
    if (is_blank(text(line))) return blank;
    if (is_word(text(line), yes)) return true;
    if (is_word(text(line), no)) return false;
    fail(line, quoted_line(line) + " is neither " + std::string(yes) + " nor " + std::string(no));
  }

  // 0 for ASCII, any other count for ANSI; blank: ANSI.
  Emulation ansi_unless_zero(std::size_t line) const {
    const auto value = number(line);
    if (value && *value < 0) fail(line, quoted_line(line) + " is not a graphics mode (0 ASCII, 1 ANSI)");
    // An empty optional is not equal to 0, which is how a blank line becomes ANSI.
    return value == 0 ? Emulation::ascii : Emulation::ansi;
  }

 private:
  // Views into the content given to parse_drop_file; they must not be kept beyond that call.
  std::vector<std::string_view> lines_;
};

// Each format function calls this first, with the highest line it reads, so that its later line
// accesses are in range. Further lines are accepted and ignored.
void need_lines(const Lines& lines, std::size_t needed) {
  if (lines.count() < needed) {
    fail(0, "has " + std::to_string(lines.count()) + (lines.count() == 1 ? " line" : " lines") +
                ", " + std::to_string(needed) + " are needed");
  }
}

// "COMn:" (the colon may be missing): true for a remote caller, n > 0. A
// blank line is the local console.
bool remote_port(const Lines& lines, std::size_t line) {
  const std::string_view port = lines.trimmed_text(line);
  if (port.empty()) return false;
  const auto not_a_port = [&] { fail(line, quoted(port) + " is not a port (COM0: to COMn:)"); };
  // Four bytes are the least that can hold a digit after "COM". "COM:" gets past this test and is
  // refused below, once its colon is gone.
  if (port.size() < 4 || !platform::same_name_ignoring_case(port.substr(0, 3), "COM")) not_a_port();
  std::string_view digits = port.substr(3);
  if (digits.ends_with(':')) digits.remove_suffix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    not_a_port();
  }
  // One digit other than 0 is enough: "COM10:" is remote, "COM00:" local. The digits are not
  // converted, so a long port number cannot overflow.
  return digits.find_first_not_of('0') != std::string_view::npos;
}

DoorInfo parse_door32_sys(const Lines& lines) {
  need_lines(lines, 11);
  DoorInfo info;
  info.kind = DropFileKind::door32_sys;
  switch (lines.number(1).value_or(0)) {
    case 0: info.comm = CommType::local; break;
    case 1: info.comm = CommType::serial; break;
    case 2: info.comm = CommType::telnet; break;
    default: fail(1, lines.quoted_line(1) + " is not a comm type (0 local, 1 serial, 2 telnet)");
  }
  // Only this format derives `remote` from the comm type; the others leave `comm` local and take
  // `remote` from a line of their own.
  info.remote = info.comm != CommType::local;
  // Under comm type 0 line 2 is a leftover unless it names a socket: one
  // that cannot be read names none.
  const auto descriptor = info.comm == CommType::local ? lines.number_if_any(2) : lines.number(2);
  // Tested before the cast to int. For a local caller an oversized number just leaves the
  // descriptor at -1, and a negative one does so under every comm type.
  if (descriptor && *descriptor > INT_MAX) {
    if (info.comm != CommType::local) fail(2, "descriptor " + lines.quoted_line(2) + " is out of range");
  } else if (descriptor && *descriptor >= 0) {
    info.descriptor = static_cast<int>(*descriptor);
  }
  info.real_name = lines.text(6);
  info.handle = lines.text(7);
  info.time_left = lines.time_left(9, 60);
  const long long emulation = lines.number(10).value_or(1);
  if (emulation < 0 || emulation > 4) {
    fail(10, lines.quoted_line(10) + " is not an emulation (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 max graphics)");
  }
  // The range check above makes this cast valid; it relies on Emulation listing its values in the
  // file's order, 0 to 4.
  info.emulation = static_cast<Emulation>(emulation);
  info.node = lines.node(11);
  return info;
}

DoorInfo parse_door_sys(const Lines& lines) {
  need_lines(lines, 21);
  DoorInfo info;
  info.kind = DropFileKind::door_sys;
  info.remote = remote_port(lines, 1);
  info.node = lines.node(4);
  info.real_name = lines.text(10);
  info.time_left = lines.time_left(18, 1);
  if (!info.time_left) info.time_left = lines.time_left(19, 60);
  // GR is graphics; NG, 7E and the rest are plain text.
  if (!is_blank(lines.text(20)) && !is_word(lines.text(20), "GR")) info.emulation = Emulation::ascii;
  info.screen_rows = lines.screen_rows(21);
  return info;
}

// The blank goes in only between two names that both hold something: "ADA" with a blank last name
// stays "ADA".
std::string joined_name(std::string_view first, std::string_view last) {
  std::string name(trimmed(first));
  const std::string_view rest = trimmed(last);
  if (!name.empty() && !rest.empty()) name += ' ';
  return name.append(rest);
}

// The node comes from the file's name, as no line of this format is read for it.
DoorInfo parse_dorinfo_def(const Lines& lines, int node) {
  need_lines(lines, 12);
  DoorInfo info;
  info.kind = DropFileKind::dorinfo_def;
  info.node = node;
  info.remote = remote_port(lines, 4);
  info.real_name = joined_name(lines.text(7), lines.text(8));
  info.emulation = lines.ansi_unless_zero(10);
  info.time_left = lines.time_left(12, 60);
  return info;
}

DoorInfo parse_chain_txt(const Lines& lines) {
  need_lines(lines, 22);
  DoorInfo info;
  info.kind = DropFileKind::chain_txt;
  info.handle = lines.text(2);
  info.real_name = lines.text(3);
  info.screen_rows = lines.screen_rows(10);
  info.emulation = lines.ansi_unless_zero(14);
  info.time_left = lines.time_left(16, 1);
  // A blank port counts as 0, hence local.
  info.remote = lines.number(22).value_or(0) != 0;
  return info;
}

DoorInfo parse_callinfo_bbs(const Lines& lines) {
  need_lines(lines, 35);
  DoorInfo info;
  info.kind = DropFileKind::callinfo_bbs;
  info.real_name = lines.text(1);
  info.time_left = lines.time_left(5, 60);
  if (!lines.either(6, "COLOR", "MONO", true)) info.emulation = Emulation::ascii;
  info.screen_rows = lines.screen_rows(23);
  info.remote = lines.either(28, "REMOTE", "LOCAL", false);
  info.node = lines.node(35);
  return info;
}

DoorInfo parse_sfdoors_dat(const Lines& lines) {
  need_lines(lines, 24);
  DoorInfo info;
  info.kind = DropFileKind::sfdoors_dat;
  info.real_name = lines.text(2);
  info.remote = lines.number(5).value_or(0) != 0;
  info.time_left = lines.time_left(7, 60);
  if (!lines.either(10, "TRUE", "FALSE", true)) info.emulation = Emulation::ascii;
  info.node = lines.node(24);
  return info;
}

// A path that ends in a slash gives an empty name, which matches no kind.
std::string_view last_component(std::string_view file_name) {
  const auto slash = file_name.rfind('/');
  return slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
}

// DORINFOn.DEF: the node of n (1-9; 0 is node 10, A-Z nodes 11-36), or
// nothing when the name is not one.
std::optional<int> dorinfo_node(std::string_view name) {
  // The length is tested first: 7 + 1 + 4 = 12 bytes put the node at index 7 and the extension at
  // 8, so both accesses are in range.
  if (name.size() != 12 || !platform::same_name_ignoring_case(name.substr(0, 7), "DORINFO") ||
      !platform::same_name_ignoring_case(name.substr(8), ".DEF")) {
    return std::nullopt;
  }
  const char n = name[7];
  if (n == '0') return 10;
  if (n >= '1' && n <= '9') return n - '0';
  if (n >= 'a' && n <= 'z') return n - 'a' + 11;
  if (n >= 'A' && n <= 'Z') return n - 'A' + 11;
  return std::nullopt;
}

}  // namespace

std::variant<DoorInfo, DropFileProblem> parse_drop_file(std::string_view file_name,
                                                        std::string_view content) {
  const std::string_view name = last_component(file_name);
  try {
    const Lines lines(split_lines(content));
    if (platform::same_name_ignoring_case(name, "DOOR32.SYS")) return parse_door32_sys(lines);
    if (platform::same_name_ignoring_case(name, "DOOR.SYS")) return parse_door_sys(lines);
    if (const auto node = dorinfo_node(name)) return parse_dorinfo_def(lines, *node);
    if (platform::same_name_ignoring_case(name, "CHAIN.TXT")) return parse_chain_txt(lines);
    if (platform::same_name_ignoring_case(name, "CALLINFO.BBS")) return parse_callinfo_bbs(lines);
    if (platform::same_name_ignoring_case(name, "SFDOORS.DAT")) return parse_sfdoors_dat(lines);
    // Throws like any other failure, so each path through the try block either returns or reaches
    // the handler.
    fail(0,
         "is not a drop file's name (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, CHAIN.TXT, CALLINFO.BBS "
         "or SFDOORS.DAT: the name tells which it is)");
  } catch (const Bad& bad) {
    return bad.problem;
  }
}

std::variant<DoorInfo, DropFileProblem> read_drop_file(const std::string& path) {
  const auto read = platform::read_file_within(path, largest_drop_file);
  switch (read.outcome) {
    case platform::BoundedRead::Outcome::read:
      return parse_drop_file(path, read.bytes);
    case platform::BoundedRead::Outcome::too_large:
      return DropFileProblem{0, "is far too large for a drop file (more than " +
                                    std::to_string(largest_drop_file) + " bytes)"};
    case platform::BoundedRead::Outcome::failed:
      // Leaves the switch for the return below, which gives the reason the read failed.
      break;
  }
  return DropFileProblem{0, "cannot be read (" + read.reason + ")"};
}

std::string problem_message(std::string_view path, const DropFileProblem& problem) {
  std::string message = "qevnet: " + base::escaped_text(path);
  if (problem.line > 0) message += " line " + std::to_string(problem.line);
  // Without a line number a blank joins the path to `what`, which then reads on as one sentence:
  // "door.sys has 3 lines, ...".
  message += problem.line > 0 ? ": " : " ";
  // `what` goes in unescaped, because text quoted from the file was escaped when the problem was
  // made.
  return message + problem.what;
}

}  // namespace qevnet::door
