// Any bytes as the form image file: loading never crashes (a bad file raises
// a RunTimeError), and whatever lands in the cell memory reaches the terminal
// as glyphs only, on any terminal size, charset and colour depth, first as a
// full paint and then as an update after a few cells change.
//
// Input: 6 option bytes (charset and colour depth, terminal rows and columns,
// cursor, bells, cells to change), then the file's bytes.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "files/form_image.h"
#include "fuzz/support/output_checks.h"
#include "base/run_time_error.h"

namespace {

using namespace qevnet;

void write_file(const char* name, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(name, "wb");
  if (!file) qevnet::fuzz::fail("cannot write the form image file");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace

// The loader reads from the current directory: work in a private one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/qevnet-form-fuzz-XXXXXX";
  if (!::mkdtemp(pattern) || ::chdir(pattern) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint8_t options = input.ConsumeIntegral<std::uint8_t>();
  codec::TerminalFacts facts;
  facts.colorterm = (options & 2) ? "truecolor" : "";
  facts.lang = (options & 1) ? "en_US.IBM437" : "C.UTF-8";
  facts.door = (options & 8) != 0;
  const codec::TerminalProfile profile = codec::choose_terminal_profile(facts);
  const int rows = input.ConsumeIntegralInRange(1, 40);
  const int columns = input.ConsumeIntegralInRange(1, 120);
  const int cursor_cell = input.ConsumeIntegralInRange(0, 1999);
  const int bells = input.ConsumeIntegralInRange(0, 2);
  const int changes = input.ConsumeIntegralInRange(0, 8);
  const std::vector<std::uint8_t> file = input.ConsumeRemainingBytes<std::uint8_t>();

  write_file("QEVNET.DAT", file);
  console::TextScreen screen;
  console::clear_screen(screen);
  try {
    files::load_form_image(screen.cells, "QEVNET.DAT");
  } catch (const base::RunTimeError&) {
    // A short or unreadable image: what arrived stays in the cells.
  }

  fuzz::CheckedTerminal terminal(profile, rows, columns);
  const codec::CursorView cursor{(options & 8) != 0, cursor_cell / 80 + 1, cursor_cell % 80 + 1,
                                    (options & 16) != 0};
  terminal.render(screen.cells, cursor, bells);

  // An update: a few cells take bytes from the file itself.
  for (int i = 0; i < changes && !file.empty(); ++i) {
    const std::size_t at = (static_cast<std::size_t>(i) * 977 + file[i % file.size()] * 2u) % screen.cells.size();
    screen.cells[at] = file[(i * 7) % file.size()];
  }
  const codec::CursorView moved{cursor.visible, (cursor_cell / 80 + changes) % 25 + 1, cursor.column,
                                   !cursor.half_block};
  terminal.render(screen.cells, moved, 0);
  return 0;
}
