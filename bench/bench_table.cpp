// Prints the benchmark table: qevnet against reference programs measured in
// the same run, each on an 80x25 pseudo-terminal (TERM=xterm-256color,
// LANG=C.UTF-8), and a hundred piped runs at once in one directory against
// a plain append loop. Usage:
//   bench_table --qevnet PATH --ncurses-painter PATH --c-painter PATH
//               [--form QEVNET.DAT] [--dialog PATH] [--valgrind PATH] [--runs N]
//               [--spawn-probe PATH] [--only SECTION,...]
// A program that is missing or does not behave gives n/a in its rows.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/concurrent_runs.h"
#include "bench/door_runs.h"
#include "bench/measurements.h"
#include "bench/reference_streams.h"
#include "bench/result_table.h"
#include "bench/test_forms.h"
#include "codec/terminal_renderer.h"

namespace qevnet::bench {
namespace {

namespace fs = std::filesystem;

struct Options {
  std::string qevnet, ncurses_painter, c_painter, c_door, c_lock_run, form, dialog, valgrind, strace;
  std::string spawn_probe;  // empty: children forked and exec'd directly
  std::string only;         // empty: every section; else a comma-separated list of section names
  int runs = 15;
};

// The nine answers of a complete run; each fits in one typeahead burst.
const std::vector<std::string> answers = {
    "Jane Applicant", "Jane Q. Public", "Quorl Haven", "555-0100", "jane@example.org",
    "42",             "no",             "ansi, retro", "The boards!"};

struct Setup {
  Options options;
  std::string scratch;      // a fresh temporary directory
  std::string sample_dir;   // holds the sample form as QEVNET.DAT
  std::string worst_dir;    // holds the worst-case form as QEVNET.DAT
  Cells sample;
  Cells worst;
  std::string sample_name;  // where the sample form came from
};

std::vector<std::string> terminal_environment(const std::string& home) {
  return {"TERM=xterm-256color", "LANG=C.UTF-8", "HOME=" + home, "PATH=/usr/bin:/bin"};
}

bool usable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

ChildSpec spec_in(const Setup& setup, const std::string& directory, std::vector<std::string> argv) {
  return ChildSpec{std::move(argv), terminal_environment(setup.scratch), directory};
}

ChildSpec qevnet_in(const Setup& setup, const std::string& directory) {
  return spec_in(setup, directory, {setup.options.qevnet});
}

ChildSpec ncurses_in(const Setup& setup, const std::string& directory, bool echo) {
  std::vector<std::string> argv = {setup.options.ncurses_painter, directory + "/QEVNET.DAT"};
  if (echo) argv.push_back("--echo");
  return spec_in(setup, directory, argv);
}

ChildSpec c_painter_in(const Setup& setup, const std::string& directory) {
  return spec_in(setup, directory, {setup.options.c_painter, directory + "/QEVNET.DAT"});
}

// A form of nine fields like the application's; Down moves to the next field.
ChildSpec dialog_form(const Setup& setup) {
  std::vector<std::string> argv = {setup.options.dialog, "--form", "Membership application",
                                   "25", "80", "18"};
  const char* labels[] = {"Handle", "Name", "City", "Phone", "E-mail", "Age", "Sysop?", "Groups", "Why us?"};
  for (int k = 0; k < 9; ++k) {
    const std::string row = std::to_string(2 * k + 1);
    for (const std::string& value : {std::string(labels[k]), row, std::string("1"), std::string(""), row,
                                     std::string("10"), std::string("40"), std::string("255")}) {
      argv.push_back(value);
    }
  }
  return spec_in(setup, setup.scratch, argv);
}

template <typename T, typename F>
std::optional<double> value_of(const std::optional<T>& measured, F field) {
  std::optional<double> value;
  if (measured.has_value()) value = static_cast<double>(field(measured.value()));
  return value;
}

std::optional<double> renderer_paint_bytes(const Cells& cells) {
  codec::TerminalRenderer renderer(codec::choose_terminal_profile({.term = "xterm-256color", .lang = "C.UTF-8"}));
  renderer.set_size(terminal_rows, terminal_columns);
  renderer.invalidate();
  return static_cast<double>(renderer.render(cells, codec::CursorView{}, 0).size());
}

// A static program's text as `size` counts it: every section loaded and
// not writable (code, read-only data, unwind tables), in MB.
std::optional<double> text_size_mb(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  const auto read = [&](std::size_t at, int size) {
    unsigned long long value = 0;
    for (int k = size - 1; k >= 0; --k) value = value << 8 | bytes[at + static_cast<std::size_t>(k)];
    return value;
  };
  if (bytes.size() < 64 || bytes[0] != 0x7F || bytes[1] != 'E' || bytes[4] != 2) return std::nullopt;  // ELF64
  const auto sections = read(0x28, 8), entry = read(0x3A, 2), count = read(0x3C, 2);
  if (sections + entry * count > bytes.size()) return std::nullopt;
  unsigned long long text = 0;
  for (unsigned long long k = 0; k < count; ++k) {
    const std::size_t header = static_cast<std::size_t>(sections + k * entry);
    const auto type = read(header + 4, 4), flags = read(header + 8, 8), size = read(header + 0x20, 8);
    constexpr unsigned long long write = 1, alloc = 2, no_bits = 8;
    if ((flags & alloc) && !(flags & write) && type != no_bits) text += size;
  }
  return static_cast<double>(text) / 1e6;
}

std::optional<FirstPaint> first_paint_if(bool can_run, const ChildSpec& program) {
  return can_run ? measure_first_paint(program) : std::nullopt;
}

void add_paint_rows(const Setup& setup, const std::string& name, const std::string& directory,
                    const Cells& cells, std::vector<TableRow>& rows) {
  const auto bytes = [](const FirstPaint& paint) { return paint.bytes; };
  const auto ours = value_of(first_paint_if(usable(setup.options.qevnet), qevnet_in(setup, directory)), bytes);
  const auto curses =
      value_of(first_paint_if(usable(setup.options.ncurses_painter), ncurses_in(setup, directory, false)), bytes);
  const auto c_painter =
      value_of(first_paint_if(usable(setup.options.c_painter), c_painter_in(setup, directory)), bytes);
  const auto renderer = renderer_paint_bytes(cells);
  const double every_cell = static_cast<double>(every_cell_stream(cells, codec::Charset::utf8).size());
  const double jump_over = static_cast<double>(jump_over_blanks_stream(cells, codec::Charset::utf8).size());
  const std::string prefix = "1 first paint, " + name + ": ";
  rows.push_back(make_row(prefix + "qevnet in pty", ours, "ncurses painter in pty", curses, "B", Goal::below));
  rows.push_back(make_row(prefix + "qevnet in pty (and the cursor shown)", ours, "jump-over-blanks stream",
                          jump_over, "B", Goal::within_5_percent));
  rows.push_back(make_row(prefix + "renderer in process", renderer, "jump-over-blanks stream", jump_over, "B",
                  Goal::at_most));
  rows.push_back(make_row(prefix + "renderer in process", renderer, "every-cell stream", every_cell, "B", Goal::shown));
  rows.push_back(make_row(prefix + "qevnet in pty", ours, "C painter in pty", c_painter, "B", Goal::shown));
}

struct TypingFigures {
  std::optional<double> first_key;
  std::optional<double> second_key;
  std::optional<double> burst;
  std::optional<double> backspace;
};

TypingFigures typing_of(bool can_run, const ChildSpec& program) {
  TypingFigures figures;
  if (!can_run) return figures;
  if (const auto typing = measure_typing(program, "a", "abcdefghijklmnop", "\x7f")) {
    figures.first_key = static_cast<double>(typing->first_key);
    figures.second_key = static_cast<double>(typing->second_key);
    figures.burst = static_cast<double>(typing->burst);
    figures.backspace = static_cast<double>(typing->backspace);
  }
  return figures;
}

void add_typing_rows(const Setup& setup, std::vector<TableRow>& rows) {
  const auto ours = typing_of(usable(setup.options.qevnet), qevnet_in(setup, setup.sample_dir));
  const auto curses = typing_of(usable(setup.options.ncurses_painter), ncurses_in(setup, setup.sample_dir, true));
  const auto dialog = typing_of(usable(setup.options.dialog), dialog_form(setup));
  const std::string first = "2 first typed 'a' (colour switch from the field's to the text's)";
  const std::string second = "2 second typed 'a' at the end of the line";
  const std::string burst = "2 16 characters in one write";
  rows.push_back(make_row(first, ours.first_key, "ncurses echo loop", curses.first_key, "B", Goal::at_most));
  rows.push_back(make_row(first, ours.first_key, "dialog --form", dialog.first_key, "B", Goal::at_most));
  rows.push_back(make_row(second, ours.second_key, "one byte", 1.0, "B", Goal::at_most));
  rows.push_back(make_row(second, ours.second_key, "ncurses echo loop", curses.second_key, "B", Goal::at_most));
  rows.push_back(make_row(second, ours.second_key, "dialog --form", dialog.second_key, "B", Goal::at_most));
  rows.push_back(make_row(burst, ours.burst, "16 glyph bytes", 16.0, "B", Goal::at_most));
  rows.push_back(make_row("2 Backspace at the end of the line", ours.backspace, "BS, blank, BS", 3.0, "B",
                          Goal::at_most));
  rows.push_back(make_row(burst, ours.burst, "ncurses echo loop", curses.burst, "B", Goal::at_most));
  rows.push_back(make_row(burst, ours.burst, "dialog --form", dialog.burst, "B", Goal::at_most));
  const auto dialog_paint = usable(setup.options.dialog) ? measure_first_paint(dialog_form(setup)) : std::nullopt;
  const auto ours_paint = usable(setup.options.qevnet) ? measure_first_paint(qevnet_in(setup, setup.sample_dir))
                                                       : std::nullopt;
  const auto bytes = [](const FirstPaint& paint) { return paint.bytes; };
  rows.push_back(make_row("2 bytes before the first key wait (sample form)", value_of(ours_paint, bytes),
                  "dialog --form, its own form", value_of(dialog_paint, bytes), "B", Goal::at_most));
}

void add_startup_rows(const Setup& setup, std::vector<TableRow>& rows) {
  const int runs = setup.options.runs;
  auto startup = [&](bool can_run, const ChildSpec& program) {
    return can_run ? measure_startup(program, runs) : std::nullopt;
  };
  const auto ours = startup(usable(setup.options.qevnet), qevnet_in(setup, setup.sample_dir));
  const auto curses = startup(usable(setup.options.ncurses_painter), ncurses_in(setup, setup.sample_dir, false));
  const auto tiny = startup(usable(setup.options.c_painter), c_painter_in(setup, setup.sample_dir));
  const auto time = [](const Startup& s) { return s.exec_to_wait_ms; };
  const auto memory = [](const Startup& s) { return s.max_rss_mib; };
  const auto wait4_memory = [](const Startup& s) { return s.wait4_max_rss_mib; };
  const std::string runs_note = " (median of " + std::to_string(runs) + ")";
  const std::string time_figure = "3 exec to first key wait" + runs_note;
  const std::string memory_figure = "3 peak resident at first key wait" + runs_note;
  rows.push_back(make_row(time_figure, value_of(ours, time), "ncurses painter", value_of(curses, time), "ms", Goal::below));
  rows.push_back(make_row(time_figure, value_of(ours, time), "C painter", value_of(tiny, time), "ms", Goal::nearer,
                  "ncurses painter", value_of(curses, time)));
  rows.push_back(make_row(memory_figure, value_of(ours, memory), "ncurses painter", value_of(curses, memory), "MiB",
                  Goal::below));
  rows.push_back(make_row(memory_figure, value_of(ours, memory), "C painter", value_of(tiny, memory), "MiB",
                  Goal::nearer, "ncurses painter", value_of(curses, memory)));
  const std::string wait4_figure = "3 peak resident at first key wait, wait4 maxrss" + runs_note;
  rows.push_back(make_bound_row(wait4_figure, value_of(ours, wait4_memory), "C painter, the same harness",
                                value_of(tiny, wait4_memory), "MiB", Goal::ratio_at_most, 0.7));
  rows.push_back(make_row("3 peak resident at first key wait, VmHWM" + runs_note, value_of(ours, memory),
                          "C painter", value_of(tiny, memory), "MiB", Goal::shown));
  rows.push_back(make_bound_row("3 qevnet binary, text (code and read-only data)", text_size_mb(setup.options.qevnet),
                                "the size before the door work's file-system library", 1.2, "MB",
                                Goal::ratio_at_most, 1.05));
}

// Nine answers, each with its line end, in a file.
std::string write_answer_file(const Setup& setup) {
  const std::string path = setup.scratch + "/answers.txt";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  for (const auto& answer : answers) std::fprintf(file, "%s\r", answer.c_str());
  std::fclose(file);
  return path;
}

std::vector<std::string> typed_inputs(const char* after_each, const char* after_last) {
  std::vector<std::string> inputs;
  for (std::size_t k = 0; k < answers.size(); ++k) {
    inputs.push_back(answers[k] + (k + 1 < answers.size() ? after_each : after_last));
  }
  return inputs;
}

// A fresh directory with the sample form and no application file yet.
std::string fresh_run_directory(const Setup& setup, const std::string& name) {
  const std::string directory = setup.scratch + "/" + name;
  fs::remove_all(directory);
  fs::create_directories(directory);
  write_form_image(directory + "/QEVNET.DAT", setup.sample);
  return directory;
}

struct FullRun {
  std::optional<double> instructions_millions;
  std::optional<double> max_rss_mib;
};

template <typename Run>
FullRun measure_full_run(const Setup& setup, const ChildSpec& program, Run run) {
  FullRun result;
  if (const auto end = run(program, native_speed)) result.max_rss_mib = end->max_rss_kib / 1024.0;
  if (!usable(setup.options.valgrind)) return result;
  const std::string profile = setup.scratch + "/callgrind.out";
  fs::remove(profile);
  if (run(under_callgrind(setup.options.valgrind, program, profile), under_valgrind)) {
    if (const auto total = read_callgrind_total(profile)) result.instructions_millions = *total / 1e6;
  }
  return result;
}

void add_full_run_rows(const Setup& setup, std::vector<TableRow>& rows) {
  const std::string answers_path = write_answer_file(setup);
  FullRun piped, typed, dialog, curses;
  if (usable(setup.options.qevnet)) {
    piped = measure_full_run(setup, qevnet_in(setup, ""), [&](ChildSpec program, Slowness) -> std::optional<ChildEnd> {
      program.directory = fresh_run_directory(setup, "piped");
      const ChildEnd end = run_with_input_file(program, answers_path);
      if (!WIFEXITED(end.status) || WEXITSTATUS(end.status) != 0) return std::nullopt;
      return end;
    });
    typed = measure_full_run(setup, qevnet_in(setup, ""), [&](ChildSpec program, Slowness slowness) {
      program.directory = fresh_run_directory(setup, "typed");
      return drive_to_end(program, typed_inputs("\r", "\r"), slowness);
    });
  }
  if (usable(setup.options.dialog)) {
    dialog = measure_full_run(setup, dialog_form(setup), [&](const ChildSpec& program, Slowness slowness) {
      return drive_to_end(program, typed_inputs("\x1bOB", "\r"), slowness);
    });
  }
  if (usable(setup.options.ncurses_painter)) {
    curses = measure_full_run(setup, ncurses_in(setup, setup.sample_dir, true),
                              [&](const ChildSpec& program, Slowness slowness) {
                                return drive_to_end(program, {"\r"}, slowness);
                              });
  }
  rows.push_back(make_row("4 instructions, nine piped answers", piped.instructions_millions, "dialog --form, nine typed",
                  dialog.instructions_millions, "M Ir", Goal::under_half));
  rows.push_back(make_row("4 instructions, nine typed answers in pty", typed.instructions_millions,
                  "dialog --form, nine typed", dialog.instructions_millions, "M Ir", Goal::under_half));
  rows.push_back(make_row("4 instructions, nine typed answers in pty", typed.instructions_millions,
                  "ncurses painter, paint + Enter", curses.instructions_millions, "M Ir", Goal::shown));
  rows.push_back(make_row("4 peak resident, nine piped answers", piped.max_rss_mib, "dialog --form, nine typed",
                  dialog.max_rss_mib, "MiB", Goal::under_half));
  rows.push_back(make_row("4 peak resident, nine typed answers in pty", typed.max_rss_mib, "dialog --form, nine typed",
                  dialog.max_rss_mib, "MiB", Goal::under_half));
  rows.push_back(make_row("4 peak resident, nine typed answers in pty", typed.max_rss_mib,
                  "ncurses painter, paint + Enter", curses.max_rss_mib, "MiB", Goal::shown));
}

// A hundred piped runs at once, against `cat answers >> file` a hundred
// times in a shell loop, in rounds that take turns so that both see the
// same machine. The lock is watched in rounds of their own: the prober
// keeps a core busy.
void add_concurrent_rows(const Setup& setup, std::vector<TableRow>& rows, std::vector<std::string>& notes) {
  constexpr int rounds = 9;
  const auto inputs = write_concurrent_inputs(setup.scratch + "/concurrent-answers");
  std::vector<double> ours_wall, loop_wall, longest_hold, median_hold, poll_interval;
  int fewest_seen = INT_MAX, most_seen = 0;
  bool ours_ok = usable(setup.options.qevnet), loop_ok = true;
  for (int round = 0; round < rounds; ++round) {
    if (ours_ok) {
      const auto qevnet = qevnet_in(setup, "");
      const auto plain = measure_concurrent_runs(qevnet, setup.scratch + "/concurrent", setup.sample, inputs, false);
      const auto probed = measure_concurrent_runs(qevnet, setup.scratch + "/concurrent", setup.sample, inputs, true);
      ours_ok = plain && probed && probed->holds.holds_seen > 0;
      if (ours_ok) {
        ours_wall.push_back(plain->wall_ms);
        longest_hold.push_back(probed->holds.longest_us);
        median_hold.push_back(probed->holds.median_us);
        poll_interval.push_back(probed->holds.poll_interval_us);
        fewest_seen = std::min(fewest_seen, probed->holds.holds_seen);
        most_seen = std::max(most_seen, probed->holds.holds_seen);
      }
    }
    if (loop_ok) {
      const auto loop = measure_append_loop(setup.scratch + "/append-loop", setup.sample, inputs);
      loop_ok = loop.has_value();
      if (loop_ok) loop_wall.push_back(*loop);
    }
  }
  if (!ours_ok) {
    ours_wall.clear(), longest_hold.clear();
    notes.push_back("the concurrent runs failed, or their file lacks a run's records: their rows show n/a");
  }
  if (!loop_ok) loop_wall.clear();
  const auto loop = median_of(loop_wall);
  std::optional<double> one_cat_us;
  if (loop) one_cat_us = *loop * 1000.0 / concurrent_run_count;
  const std::string runs = std::to_string(concurrent_run_count);
  const std::string rounds_note = " (median of " + std::to_string(rounds) + ")";
  rows.push_back(make_row("5 " + runs + " piped runs at once in one directory, wall" + rounds_note, median_of(ours_wall),
                          "sh loop: cat answers >> file, " + runs + " times", loop, "ms", Goal::shown));
  rows.push_back(make_row("5 longest any run held the lock, seen by an F_GETLK prober" + rounds_note,
                          median_of(longest_hold), "one cat answers >> file of that loop (its wall / " + runs + ")",
                          one_cat_us, "us", Goal::shown));
  if (ours_ok) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "the lock prober polled F_GETLK every %.2f us and saw %d to %d of the %d lock takings per round "
                  "(each run locks at its opening and at its close; a prober that waits for a core misses some); "
                  "the median hold it saw was %.1f us",
                  *median_of(poll_interval), fewest_seen, most_seen, 2 * concurrent_run_count, *median_of(median_hold));
    notes.push_back(text);
  }
}

// A door against a bare C door on the same socket: the time from exec to
// the first key wait (the C door asks the size and sends the bytes qevnet
// sent; the two take turns), and what each typed key costs (the C door
// echoing as qevnet does).
void add_door_reference_rows(const Setup& setup, const ChildSpec& door, const std::string& door_output,
                             std::optional<double> door_ms, std::vector<TableRow>& rows) {
  const std::string runs = " (median of " + std::to_string(setup.options.runs) + ")";
  std::optional<double> c_door_ms;
  ChildSpec c_door{{setup.options.c_door, setup.scratch + "/door-paint.bin"}, door.environment, setup.scratch};
  if (usable(setup.options.c_door) && !door_output.empty()) {
    std::string paint = door_output;
    if (const auto at = paint.find(door_size_question); at != std::string::npos) {
      paint.erase(at, door_size_question.size());
    }
    std::FILE* file = std::fopen(c_door.argv[1].c_str(), "wb");
    if (file) std::fwrite(paint.data(), 1, paint.size(), file), std::fclose(file);
    // The two doors take turns, so that both see the same machine: timed
    // one after the other, a change of load between them moved the ratio
    // by more than its bound.
    std::vector<double> ours, theirs;
    for (int run = 0; run < setup.options.runs; ++run) {
      const auto our_run = measure_first_paint(door, Link::door_socket);
      const auto their_run = measure_first_paint(c_door, Link::door_socket);
      if (!our_run || !their_run) break;
      ours.push_back(std::chrono::duration<double, std::milli>(our_run->exec_to_wait).count());
      theirs.push_back(std::chrono::duration<double, std::milli>(their_run->exec_to_wait).count());
    }
    door_ms = median_of(ours);
    c_door_ms = median_of(theirs);
  }
  rows.push_back(make_bound_row("6 door: time from exec to the first key wait" + runs, door_ms,
                                "a bare C door sending the same bytes", c_door_ms, "ms", Goal::ratio_at_most, 1.10));
  // One sample of 400 keys moves with the machine's load, and so does the
  // least of several: the two doors are typed into by turns, key by key, so
  // that within a sample both see the same machine, and the row takes the
  // median of the samples' own ratios.
  constexpr int pairs = 200;
  constexpr int samples = 15;
  ChildSpec echo_door = c_door;
  echo_door.argv.push_back("--echo");
  std::vector<double> ours_us, echo_us, ratios;
  const OnOneProcessor pinned;
  for (int sample = 0; sample < samples; ++sample) {
    if (!usable(setup.options.c_door)) {
      if (const auto cost = measure_key_cost(door, Link::door_socket, pairs)) ours_us.push_back(cost->cpu_us_per_key);
    } else if (const auto costs = measure_key_costs_by_turns(door, echo_door, Link::door_socket, pairs)) {
      ours_us.push_back(costs->first);
      echo_us.push_back(costs->second);
      if (costs->second > 0) ratios.push_back(costs->first / costs->second);
    }
  }
  const auto keys = std::to_string(2 * pairs) + " keys: a character, then Backspace";
  auto per_key = make_bound_row("6 door: processor time per typed key (" + keys + "; medians of " +
                                    std::to_string(samples) + " samples, the ratio the median of theirs)",
                                median_of(ours_us), "a C echo door", median_of(echo_us), "us", Goal::ratio_at_most,
                                1.10);
  if (!ratios.empty()) per_key.paired_ratio = median_of(ratios);
  rows.push_back(per_key);
  if (usable(setup.options.valgrind)) {
    const std::string profile = setup.scratch + "/keys-callgrind.out";
    const auto ours = measure_key_instructions(setup.options.valgrind, door, Link::door_socket, pairs, profile);
    const auto echo = usable(setup.options.c_door) ? measure_key_instructions(setup.options.valgrind, echo_door,
                                                                              Link::door_socket, pairs, profile)
                                                   : std::nullopt;
    rows.push_back(make_row("6 door: user-space instructions per typed key (callgrind, " + keys + ")", ours,
                            "a C echo door", echo, "", Goal::shown));
  }
  if (!usable(setup.options.strace)) return;
  const auto traced = measure_key_cost(door, Link::door_socket, pairs / 4, setup.options.strace);
  const auto traced_echo =
      usable(setup.options.c_door) ? measure_key_cost(echo_door, Link::door_socket, pairs / 4, setup.options.strace)
                                   : std::nullopt;
  const auto calls = [](const std::optional<KeyCost>& cost) { return cost ? cost->syscalls_per_key : std::nullopt; };
  const auto polls = [](const std::optional<KeyCost>& cost) { return cost ? cost->polls_per_key : std::nullopt; };
  rows.push_back(make_row("6 door: system calls per typed key (strace)", calls(traced), "a C echo door (poll, read, write)",
                          calls(traced_echo), "", Goal::shown));
  rows.push_back(make_row("6 door: poll calls per typed key (strace)", polls(traced), "one wait a key", 1.0, "",
                          Goal::at_most));
}

// Runs that finish at once, each taking the application file's lock at its
// opening and its close: a hundred at one gate against the same protocol
// in C with a blocking lock, and a burst of a thousand against the rate at
// which this disk takes fsync'd appends one after the other.
void add_lock_rows(const Setup& setup, std::vector<TableRow>& rows) {
  if (!usable(setup.options.qevnet)) return;
  constexpr int rounds = 5;
  const auto inputs = write_concurrent_inputs(setup.scratch + "/concurrent-answers");
  const ChildSpec qevnet = qevnet_in(setup, "");
  const ChildSpec c_runs{{setup.options.c_lock_run}, {"PATH=/usr/bin:/bin"}, ""};
  std::vector<double> ours, theirs;
  for (int round = 0; round < rounds; ++round) {
    if (const auto run = measure_concurrent_runs(qevnet, setup.scratch + "/lock-qevnet", setup.sample, inputs, false)) {
      ours.push_back(run->wall_ms);
    }
    if (!usable(setup.options.c_lock_run)) continue;
    if (const auto run = measure_concurrent_runs(c_runs, setup.scratch + "/lock-c", setup.sample, inputs, false)) {
      theirs.push_back(run->wall_ms);
    }
  }
  const std::string rounds_note = " (median of " + std::to_string(rounds) + ")";
  rows.push_back(make_bound_row("7 " + std::to_string(concurrent_run_count) +
                                    " piped runs at one gate, the lock at opening and close: wall" + rounds_note,
                                median_of(ours), "the same protocol in C, blocking F_SETLKW", median_of(theirs), "ms",
                                Goal::ratio_at_most, 1.5));
  const auto burst_inputs = write_concurrent_inputs(setup.scratch + "/burst-answers", burst_run_count);
  std::vector<double> rates, disk, c_rates, unlocked_rates;
  ChildSpec c_unlocked = c_runs;
  c_unlocked.argv.push_back("--no-lock");
  // Each burst next to its references, and seven of them: one burst's rate
  // moves by a quarter with how the disk's commits fall among the runs.
  // The C protocol's burst shows what the protocol itself reaches here.
  constexpr int burst_rounds = 7;
  const auto rate_of = [](const ConcurrentRuns& run) { return burst_run_count / (run.wall_ms / 1000.0); };
  for (int round = 0; round < burst_rounds; ++round) {
    if (const auto run = measure_concurrent_runs(qevnet, setup.scratch + "/burst", setup.sample, burst_inputs, false)) {
      rates.push_back(rate_of(*run));
    }
    if (const auto rate = measure_fsync_append_rate(setup.scratch + "/fsync", setup.sample, burst_inputs)) {
      disk.push_back(*rate);
    }
    if (!usable(setup.options.c_lock_run)) continue;
    if (const auto run = measure_concurrent_runs(c_runs, setup.scratch + "/burst-c", setup.sample, burst_inputs, false)) {
      c_rates.push_back(rate_of(*run));
    }
    if (const auto run =
            measure_concurrent_runs(c_unlocked, setup.scratch + "/burst-c-unlocked", setup.sample, burst_inputs, false)) {
      unlocked_rates.push_back(rate_of(*run));
    }
  }
  const std::string burst = "7 applications per second, " + std::to_string(burst_run_count) +
                            " piped runs at one gate (median of " + std::to_string(burst_rounds) + ")";
  rows.push_back(make_bound_row(burst, median_of(rates), "this disk's fsync'd appends, one after the other",
                                median_of(disk), "/s", Goal::ratio_at_least, 0.8));
  rows.push_back(make_row(burst, median_of(rates), "the same protocol in C, as many at one gate", median_of(c_rates),
                          "/s", Goal::shown));
  // What the disk's rate is worth as a bound here: the C protocol, and C
  // with no lock at all, against the same rate.
  const std::string c_burst = "7 applications per second, the same protocol in C, " + std::to_string(burst_run_count) +
                              " at one gate";
  rows.push_back(make_row(c_burst, median_of(c_rates), "this disk's fsync'd appends, one after the other",
                          median_of(disk), "/s", Goal::shown));
  rows.push_back(make_row("7 applications per second, C appends and fsync with no lock, " +
                              std::to_string(burst_run_count) + " at one gate",
                          median_of(unlocked_rates), "this disk's fsync'd appends, one after the other",
                          median_of(disk), "/s", Goal::shown));
}

// The sample form for a bulletin board's caller: as a door on a socket,
// against the same run on a pseudo-terminal with a PC ANSI TERM.
void add_door_rows(const Setup& setup, std::vector<TableRow>& rows, std::vector<std::string>& notes) {
  if (!usable(setup.options.qevnet)) return;
  const std::string door_dir = fresh_run_directory(setup, "door");
  const std::string pty_dir = fresh_run_directory(setup, "door-pty");
  auto environment = terminal_environment(setup.scratch);
  const ChildSpec door = door_run(setup.options.qevnet, door_dir, environment);
  environment[0] = "TERM=ansi-bbs";
  const ChildSpec on_pty{{setup.options.qevnet}, environment, pty_dir};
  std::vector<double> door_ms, pty_ms;
  std::optional<double> door_bytes, pty_bytes;
  std::string door_output;
  for (int run = 0; run < setup.options.runs; ++run) {
    const auto ours = measure_first_paint(door, Link::door_socket);
    const auto theirs = measure_first_paint(on_pty);
    if (!ours || !theirs) break;
    door_ms.push_back(std::chrono::duration<double, std::milli>(ours->exec_to_wait).count());
    pty_ms.push_back(std::chrono::duration<double, std::milli>(theirs->exec_to_wait).count());
    door_bytes = static_cast<double>(ours->bytes);
    pty_bytes = static_cast<double>(theirs->bytes);
    door_output = ours->output;
  }
  const double skip = static_cast<double>(jump_over_blanks_stream(setup.sample, codec::Charset::cp437).size());
  const std::string runs = " (median of " + std::to_string(setup.options.runs) + ")";
  rows.push_back(make_row("6 door: bytes from accept to the first key wait", door_bytes,
                          "the same run on a pty (TERM=ansi-bbs)", pty_bytes, "B", Goal::shown));
  rows.push_back(make_row("6 door: bytes from accept to the first key wait", door_bytes,
                          "jump-over-blanks stream, code page 437", skip, "B", Goal::shown));
  const double cheapest =
      static_cast<double>(cheapest_pc_ansi_paint_size(setup.sample, 4, 10) + door_size_question.size());
  rows.push_back(make_bound_row("6 door: bytes from accept to the first key wait", door_bytes,
                                "the cheapest PC ANSI stream for the same cells, the size question in both",
                                cheapest, "B", Goal::ratio_at_most, 1.02));
  rows.push_back(make_row("6 door: time from accept to the first key wait" + runs, median_of(door_ms),
                          "the same run on a pty (TERM=ansi-bbs)", median_of(pty_ms), "ms", Goal::shown));
  add_door_reference_rows(setup, door, door_output, median_of(door_ms), rows);
  const auto idle = measure_idle_door(door);
  const std::string idle_figure = "6 door waiting for a key " + std::to_string(idle_seconds) + " s: ";
  rows.push_back(make_row(idle_figure + "wake-ups", idle ? std::optional(double(idle->wakeups)) : std::nullopt,
                          "none", 0.0, "", Goal::at_most));
  rows.push_back(make_row(idle_figure + "processor time", idle ? std::optional(idle->cpu_ms) : std::nullopt,
                          "none", 0.0, "ms", Goal::at_most));
  rows.push_back(make_row("6 door: memory per caller, " + std::to_string(callers_at_once) + " callers (PSS)",
                          memory_per_run_mib(door, Link::door_socket, callers_at_once),
                          "one run alone on a pty (PSS)", memory_per_run_mib(on_pty, Link::pseudo_terminal, 1),
                          "MiB", Goal::shown));
  notes.push_back("a door on a socket asks its caller's terminal for its size first (" +
                  std::to_string(door_size_question.size()) +
                  " bytes, and the answer's round trip), where a pty's driver knows it.");
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  std::map<std::string, std::string*> paths = {
      {"--qevnet", &options.qevnet},       {"--ncurses-painter", &options.ncurses_painter},
      {"--c-painter", &options.c_painter}, {"--form", &options.form},
      {"--dialog", &options.dialog},       {"--valgrind", &options.valgrind},
      {"--c-door", &options.c_door},       {"--c-lock-run", &options.c_lock_run},
      {"--strace", &options.strace},       {"--spawn-probe", &options.spawn_probe}};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--only") {
      options.only = argv[i + 1];
    } else if (name == "--runs") {
      options.runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (paths.count(name)) {
      *paths[name] = argv[i + 1];
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0) return std::nullopt;
  // The children run in other directories.
  for (auto& [name, path] : paths) {
    if (!path->empty()) *path = fs::absolute(*path).string();
  }
  return options;
}

std::optional<Setup> make_setup(const Options& options) {
  Setup setup{options, {}, {}, {}, {}, worst_case_form(), {}};
  char pattern[] = "/tmp/qevnet-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return std::nullopt;
  setup.scratch = pattern;
  const auto from_file = options.form.empty() ? std::nullopt : read_form_image(options.form);
  setup.sample = from_file ? *from_file : built_in_form();
  setup.sample_name = from_file ? options.form : "built-in test form (no QEVNET.DAT given)";
  setup.sample_dir = setup.scratch + "/sample";
  setup.worst_dir = setup.scratch + "/worst";
  fs::create_directories(setup.sample_dir);
  fs::create_directories(setup.worst_dir);
  write_form_image(setup.sample_dir + "/QEVNET.DAT", setup.sample);
  write_form_image(setup.worst_dir + "/QEVNET.DAT", setup.worst);
  return setup;
}

void report_tools(const Options& options) {
  const std::pair<const char*, const std::string*> tools[] = {
      {"qevnet", &options.qevnet},   {"ncurses painter", &options.ncurses_painter},
      {"C painter", &options.c_painter}, {"dialog", &options.dialog}, {"valgrind", &options.valgrind},
      {"C door", &options.c_door},       {"C lock run", &options.c_lock_run}, {"strace", &options.strace}};
  for (const auto& [name, path] : tools) {
    if (!usable(*path)) std::printf("note: %s not available (%s): its rows show n/a\n", name, path->c_str());
  }
}

}  // namespace
}  // namespace qevnet::bench

int main(int argc, char** argv) {
  using namespace qevnet::bench;
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: bench_table --qevnet PATH --ncurses-painter PATH --c-painter PATH "
                         "[--form FILE] [--dialog PATH] [--valgrind PATH] [--runs N] [--spawn-probe PATH] "
                         "[--only paint,typing,startup,full,concurrent,door,lock]\n");
    return 2;
  }
  auto setup = make_setup(*options);
  if (!setup) {
    std::fprintf(stderr, "bench_table: cannot make a temporary directory\n");
    return 1;
  }
  report_tools(*options);
  if (usable(options->spawn_probe)) start_through(options->spawn_probe);
  const auto wanted = [&](const std::string& section) {
    return options->only.empty() || ("," + options->only + ",").find("," + section + ",") != std::string::npos;
  };
  std::printf("sample form: %s\n\n", setup->sample_name.c_str());
  std::vector<TableRow> rows;
  if (wanted("paint")) {
    add_paint_rows(*setup, "sample form", setup->sample_dir, setup->sample, rows);
    add_paint_rows(*setup, "worst-case form", setup->worst_dir, setup->worst, rows);
  }
  if (wanted("typing")) add_typing_rows(*setup, rows);
  if (wanted("startup")) add_startup_rows(*setup, rows);
  if (wanted("full")) add_full_run_rows(*setup, rows);
  std::vector<std::string> notes;
  if (wanted("concurrent")) add_concurrent_rows(*setup, rows, notes);
  if (wanted("door")) add_door_rows(*setup, rows, notes);
  if (wanted("lock")) add_lock_rows(*setup, rows);
  print_table(rows, stdout);
  for (const auto& note : notes) std::printf("\nnote: %s", note.c_str());
  if (!notes.empty()) std::printf("\n");
  std::filesystem::remove_all(setup->scratch);
  return 0;
}
