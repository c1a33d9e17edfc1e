// In-process micro benchmarks: the renderer's full paint and one-key update,
// the key decoder's throughput, and the line editor taking a typed burst.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include "bench/test_forms.h"
#include "console/line_editor.h"
#include "console/text_screen.h"
#include "codec/key_decoder.h"
#include "codec/terminal_renderer.h"

namespace {

using namespace qevnet;

const codec::TerminalProfile utf8_16 =
    codec::choose_terminal_profile({.term = "xterm-256color", .lang = "C.UTF-8"});

void full_paint(benchmark::State& state, const bench::Cells& cells) {
  codec::TerminalRenderer renderer(utf8_16);
  std::size_t bytes = 0;
  for (auto _ : state) {
    renderer.invalidate();
    bytes = renderer.render(cells, codec::CursorView{true, 2, 10, false}, 0).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_render_full_paint_sample(benchmark::State& state) { full_paint(state, bench::built_in_form()); }
void BM_render_full_paint_worst(benchmark::State& state) { full_paint(state, bench::worst_case_form()); }

// One typed character over a painted form: the renderer's per-key work.
void BM_render_one_key(benchmark::State& state) {
  codec::TerminalRenderer renderer(utf8_16);
  bench::Cells cells = bench::built_in_form();
  renderer.render(cells, codec::CursorView{true, 4, 10, false}, 0);
  int column = 10;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const int at = base::cell_offset(4, column);
    cells[at] = cells[at] == 'a' ? 'b' : 'a';
    cells[at + 1] = 0x07;
    column = column == 49 ? 10 : column + 1;
    bytes = renderer.render(cells, codec::CursorView{true, 4, column, false}, 0).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Mixed terminal input: text, UTF-8 glyphs, cursor and function keys.
void BM_key_decoder(benchmark::State& state) {
  std::string input;
  for (int i = 0; i < 64; ++i) input += "Hello, world \xE2\x96\x91\xC3\xA9\x1b[D\x1b[1;5C\x1bOP\x7f";
  for (auto _ : state) {
    codec::KeyDecoder decoder(codec::InputCharset::utf8, false);
    for (const char c : input) {
      decoder.feed(static_cast<std::uint8_t>(c));
      while (decoder.has_key()) benchmark::DoNotOptimize(decoder.take_key());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Sixteen characters gathered and put into the line at once, then Esc.
void BM_line_editor_burst(benchmark::State& state) {
  console::TextScreen screen;
  screen.screen_touched = true;
  console::set_cursor(screen, 4, 10);
  for (auto _ : state) {
    console::LineEditor editor;
    console::begin_entry(editor, screen);
    for (const char c : std::string("abcdefghijklmnop")) {
      console::handle_key(editor, screen, codec::byte_key(static_cast<std::uint8_t>(c)), true);
    }
    console::flush_typeahead(editor, screen);
    console::handle_key(editor, screen, codec::byte_key(27), true);
    benchmark::DoNotOptimize(screen.cells.data());
    screen.editing_mode = false;
  }
}

BENCHMARK(BM_render_full_paint_sample);
BENCHMARK(BM_render_full_paint_worst);
BENCHMARK(BM_render_one_key);
BENCHMARK(BM_key_decoder);
BENCHMARK(BM_line_editor_burst);

// The console report without the library's "Library was built as DEBUG"
// line. Debian builds libbenchmark without NDEBUG, so the line always shows,
// yet the library is optimised (only its own checks stay in) and the code
// measured here is compiled with this build's flags: the warning says
// nothing about these timings.
class QuietContextReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  bool ReportContext(const Context& context) override {
    name_field_width_ = context.name_field_width;
    printed_header_ = false;
    prev_counters_.clear();
    const benchmark::CPUInfo& cpu = context.cpu_info;
    std::string line = "Run on " + std::to_string(cpu.num_cpus) + " CPUs at " +
                       std::to_string(static_cast<long>(cpu.cycles_per_second / 1e6)) + " MHz";
    if (!cpu.load_avg.empty()) {
      line += ", load average";
      for (const double load : cpu.load_avg) {
        char value[16];
        std::snprintf(value, sizeof value, " %.2f", load);
        line += value;
      }
    }
    GetErrorStream() << line << '\n';
    if (cpu.scaling == benchmark::CPUInfo::ENABLED) {
      GetErrorStream() << "CPU frequency scaling is on: real times may vary between runs.\n";
    }
    return true;
  }
};

// Another output format asked for (--benchmark_format=json, csv) keeps the
// library's own reporter.
bool console_format(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--benchmark_format=") && argument != "--benchmark_format=console") return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool console = console_format(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (console) {
    QuietContextReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                          : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
