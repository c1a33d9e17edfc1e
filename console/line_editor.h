#pragma once
// Line entry: reads one typed and edited line at the cursor of the text
// screen. The editor is a pure model driven one key at a time: the run frame
// feeds it from its own wait (start_line, feed_entry, complete_line);
// read_line drives it from a KeyboardPort, for tests and fuzzers.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/print_stream.h"
#include "console/text_screen.h"
#include "codec/key.h"

namespace qevnet::console {

inline constexpr int max_line_length = 255;
inline constexpr int typeahead_limit = 16;

// One entry. Between keys the screen cursor stands on the cell that shows
// text position edit_cursor; the start cell is never stored, every redraw
// moves relative to the cursor so that a scroll carries the line along.
struct LineEditor {
  std::array<std::uint8_t, max_line_length> edit_text{};  // the line, code page 437
  std::uint16_t edit_length = 0;                           // bytes in edit_text
  std::uint16_t edit_cursor = 0;                           // text position of the cursor
  bool insert_mode = false;                                // false: overwrite
  std::array<std::uint8_t, typeahead_limit> typeahead{};   // characters read, not yet in the line
  int typeahead_count = 0;
  // A run was refused for passing 255 bytes: the characters of the same
  // burst behind it (a paste) are refused with it, so that the line never
  // keeps a spliced text. Ends when the keys stop coming or a key that is
  // not a character arrives.
  bool refusing_burst = false;
};

// What the keyboard hands line entry.
struct KeyEvent {
  enum class Kind {
    key,           // `key` was pressed (or, from redirected input, is the next byte)
    end_of_input,  // redirected input is exhausted
    run_ended,     // the run ended while the entry waited (a break, a hang-up)
  };
  Kind kind = Kind::key;
  codec::Key key = codec::Key::other;
};

// What read_line needs of a keyboard: a script in the tests. The run frame
// drives an entry itself, one key at a time, from its own wait.
struct KeyboardPort {
  virtual ~KeyboardPort() = default;
  // False when standard input is a file or a pipe: bytes then act as keys.
  virtual bool is_console() const = 0;
  // The console: shows the screen, waits for a key and runs the statement
  // check meanwhile. Redirected input: the next byte as its key.
  virtual KeyEvent next_key() = 0;
  // Whether a further key is already waiting (console only).
  virtual bool key_waiting() = 0;
};

// Follows an entry for a console that shows the line otherwise than in the
// screen's cells (a plain terminal line): told after every key what the
// line and its cursor are now.
struct EntryEcho {
  virtual ~EntryEcho() = default;
  virtual void changed(const LineEditor& editor) = 0;
};

// Reads one line at the cursor and returns it; nothing when a break key
// ended it or the run ended meanwhile (then nothing is stored). Raises 62 at the end of
// redirected input and 14 when the copy of the line cannot be made. With
// `copy` (standard output is not the console) the line goes there too when
// Enter ends it.
std::optional<std::string> read_line(TextScreen& screen, KeyboardPort& keyboard, std::string_view prompt,
                                     bool stay_on_line, PrintStream* copy = nullptr, EntryEcho* echo = nullptr);

// The model, one key at a time, for read_line, tests and fuzzers.
enum class KeyOutcome { go_on, enter, break_key };
// Starts an empty entry in overwrite mode at the cursor (editing_mode on).
void begin_entry(LineEditor& editor, TextScreen& screen);
// Acts on one key. Characters are gathered in typeahead; `from_console`
// selects when a full typeahead goes in: on the console when a 17th
// character arrives, from redirected input as soon as it holds 16. Every
// other key puts the gathered characters in first. On enter and break_key
// the typeahead is already in; the caller finishes the entry.
KeyOutcome handle_key(LineEditor& editor, TextScreen& screen, codec::Key key, bool from_console);
// Puts gathered typeahead into the line (drops it while a burst is refused).
void flush_typeahead(LineEditor& editor, TextScreen& screen);
// The keys stopped coming: the typeahead goes in and a refused burst is
// over. read_line calls it on the console before it waits while no further
// key is queued.
void end_of_burst(LineEditor& editor, TextScreen& screen);
// Moves to the end of the text as End does and puts the screen cursor back
// on the cell it stood on: the first part of ending an entry with Enter.
void finish_entry(LineEditor& editor, TextScreen& screen);
std::string line_text(const LineEditor& editor);

// read_line in steps, for a driver that feeds the keys itself from its own
// wait (the run frame), and for read_line's loop over a KeyboardPort.
struct LineEntry {
  LineEditor editor;
  bool from_console = true;     // keys typed, not the bytes of redirected input
  EntryEcho* echo = nullptr;    // told of every change, when the display needs it
};
// The prompt, then an empty entry at the cursor.
void start_line(LineEntry& entry, TextScreen& screen, std::string_view prompt);
// Whether typed-ahead characters are gathered: the driver must then say,
// before it waits, whether another key is already queued.
inline bool entry_in_burst(const LineEntry& entry) {
  return entry.from_console && (entry.editor.typeahead_count > 0 || entry.editor.refusing_burst);
}
// Before the wait for a key: a burst with no key queued behind it goes in,
// the echo and the cursor are brought up to date.
void before_key_wait(LineEntry& entry, TextScreen& screen, bool key_queued);
// What the wait brought, taken: the entry goes on, Enter ended it, the break
// key or the run's end stopped it. Raises 62 at the end of redirected input.
enum class EntryStep { go_on, line_done, break_key, run_ended };
EntryStep feed_entry(LineEntry& entry, TextScreen& screen, const KeyEvent& event);
// Enter was handled: the entry ends, the line goes to `copy` too, the line
// end follows unless `stay_on_line`; the stored line (14 when it cannot be
// copied).
std::string complete_line(LineEditor& editor, TextScreen& screen, bool stay_on_line, bool from_console,
                          PrintStream* copy);

// However an entry ends, later output interprets control bytes again; an
// error out of the keyboard does not leave the cursor showing either.
class EntryScope {
 public:
  explicit EntryScope(TextScreen& screen);
  EntryScope(const EntryScope&) = delete;
  EntryScope& operator=(const EntryScope&) = delete;
  ~EntryScope();

 private:
  TextScreen& screen_;
  int exceptions_;
};

}  // namespace qevnet::console
