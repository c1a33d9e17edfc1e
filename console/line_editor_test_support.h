#pragma once
// Shared by the line editor tests: a painted form to type over, and a
// keyboard that plays back a script of keys, some typed slowly and some in
// bursts that are already queued when the editor looks.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_editor.h"
#include "console/text_screen.h"
#include "codec/key.h"

namespace qevnet::console::testing {

using codec::Key;

inline constexpr std::uint8_t form_char = '.';
inline constexpr std::uint8_t form_attribute = 0x1E;  // yellow on blue, unlike typed text

// Every cell shows the form's dot; the cursor is put on the answer field.
inline TextScreen form_screen(int row = 4, int column = 10) {
  TextScreen screen;
  screen.screen_touched = true;
  for (int at = 0; at < base::cell_memory_bytes; at += 2) {
    screen.cells[at] = form_char;
    screen.cells[at + 1] = form_attribute;
  }
  set_cursor(screen, row, column);
  return screen;
}

// Cells from (row, column) on in row-major order, `expected` long. A dot
// must be the untouched form; any other byte must be typed text (0x07).
inline void expect_shown(const CellMemory& cells, int row, int column, std::string_view expected) {
  const int first = cell_offset(row, column) / 2;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const int at = (first + static_cast<int>(i)) * 2;
    const auto want = static_cast<std::uint8_t>(expected[i]);
    SCOPED_TRACE("cell " + std::to_string(i) + " after (" + std::to_string(row) + "," +
                 std::to_string(column) + ")");
    EXPECT_EQ(cells[at], want);
    EXPECT_EQ(cells[at + 1], want == form_char ? form_attribute : plain_attribute);
  }
}

using Keys = std::vector<Key>;

inline void append_keys(Keys& keys, std::string_view bytes) {
  for (const char c : bytes) keys.push_back(codec::byte_key(static_cast<std::uint8_t>(c)));
}
inline void append_keys(Keys& keys, Key key) { keys.push_back(key); }
inline void append_keys(Keys& keys, const Keys& more) { keys.insert(keys.end(), more.begin(), more.end()); }

// keys("AB", Key::home, "X"): strings give one key per byte.
template <class... Parts>
Keys keys(const Parts&... parts) {
  Keys result;
  (append_keys(result, parts), ...);
  return result;
}

inline Keys repeat(std::string_view bytes, int times) {
  Keys result;
  for (int i = 0; i < times; ++i) append_keys(result, bytes);
  return result;
}

struct OutOfKeys {};     // a console script ran dry: the editor wanted more keys

// What the screen showed each time the editor waited for a key.
struct Wait {
  CellMemory cells;
  int row;
  int column;
  bool cursor_shown;
  CursorShape shape;
  int bells;
};

class ScriptedKeyboard : public KeyboardPort {
 public:
  ScriptedKeyboard(const TextScreen& screen, bool console = true) : screen_(screen), console_(console) {}

  // Each key on its own, as typed slowly.
  ScriptedKeyboard& type(const Keys& keys) {
    for (const Key key : keys) steps_.push_back({key, false});
    return *this;
  }
  // All the keys already queued when the editor takes the first of them.
  ScriptedKeyboard& burst(const Keys& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) steps_.push_back({keys[i], i > 0});
    return *this;
  }

  bool is_console() const override { return console_; }
  KeyEvent next_key() override {
    const TextScreen& s = screen_;
    waits.push_back({s.cells, s.cursor_row, s.cursor_column, s.cursor_shown, s.shown_shape,
                     static_cast<int>(s.bells_rung)});
    if (next_ == steps_.size()) {
      if (console_) throw OutOfKeys{};
      return {KeyEvent::Kind::end_of_input};
    }
    return {KeyEvent::Kind::key, steps_[next_++].key};
  }
  bool key_waiting() override {
    if (!console_) ADD_FAILURE() << "key_waiting asked of redirected input";
    return next_ < steps_.size() && steps_[next_].joined;
  }

  std::size_t keys_left() const { return steps_.size() - next_; }

  std::vector<Wait> waits;

 private:
  struct Step {
    Key key;
    bool joined;  // queued together with the key before it
  };
  const TextScreen& screen_;
  bool console_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

}  // namespace qevnet::console::testing
