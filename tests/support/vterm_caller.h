#pragma once
// A scripted bulletin-board caller with a real terminal emulator that
// someone else wrote (libvterm): it connects to a board's port, speaks just
// enough telnet (takes the protocol out of what it receives, refuses every
// option politely unless told to agree to some, doubles 255 on what it sends), and feeds the door's bytes,
// raw code page 437 as a PC ANSI terminal takes them, to an emulated screen.
// Bytes 128 to 255 become their glyphs through the tests' own chart; the
// bytes below 32 and 127 stay controls, as on such a terminal.
//
// A thread reads the connection all the time, as a terminal does, and sends
// the emulator's own answers (the cursor position report that CSI 6n asks
// for, say) back at once. The test types keys and reads the screen cell by
// cell: glyph, foreground, background, bold and blink as the SGR sequences
// left them (bright foregrounds as bold, no colour changed by it).
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/screen_grid.h"
#include "tests/support/wait.h"

struct VTerm;
struct VTermScreen;

namespace qevnet::tests {

struct VtermCallerOptions {
  int rows = 25;
  int columns = 80;
  // Agree to server echo and character mode (DO ECHO, DO SGA, WILL SGA), as
  // telnet clients do, instead of refusing them too.
  bool agree_to_echo_and_sga = false;
  // A UTF-8 terminal instead of a code page 437 one: what comes in is shown
  // as UTF-8, and what is typed goes out as UTF-8.
  bool utf8 = false;
  // Answer the door's question where the cursor is (a cursor position
  // report), as terminals do; false: a terminal that never answers it.
  bool answer_position_reports = true;
  // Not empty: when asked, tell the window size (NAWS, rows x columns) and
  // this terminal type (TERMINAL-TYPE IS), as telnet clients do.
  std::string terminal_type;
};

// A negotiation as it came in: the command (251 WILL to 254 DONT) and the
// option.
using Negotiation = std::pair<int, int>;

// How the caller hangs up.
enum class HangUp {
  close,  // an orderly close: the door reads the end of the stream
  reset,  // the connection reset (no linger): the door's read fails
};

class VtermCaller {
 public:
  // Connects to 127.0.0.1:`port`.
  explicit VtermCaller(int port, VtermCallerOptions options = {});
  ~VtermCaller();  // hangs up if still connected
  VtermCaller(const VtermCaller&) = delete;
  VtermCaller& operator=(const VtermCaller&) = delete;

  // Keys. Text is UTF-8, sent as its code page 437 bytes (a character that
  // has none is a test error) or, on a UTF-8 terminal, as it is; Enter is
  // CR NUL as telnet sends it.
  void type(std::string_view utf8);
  void press_enter();
  // A key through the emulator's own keyboard (VTermKey from vterm_keycodes.h).
  void press_key(int vterm_key, int vterm_modifier = 0);
  // Data bytes as they are (each 255 doubled on the wire).
  void send_data(std::string_view bytes);
  // Bytes straight onto the wire, for the protocol itself: a negotiation in
  // the middle of typing, say.
  void send_wire(std::string_view bytes);
  void hang_up(HangUp how = HangUp::close);

  ScreenGrid screen() const;
  Cursor cursor() const;
  bool cursor_visible() const;
  int bells() const;
  // Rows the emulator scrolled off its top: a door must never scroll.
  int scrolled_lines() const;
  // Everything that came over the wire, and the data in it (the protocol
  // taken out, IAC IAC as one 255).
  std::string wire_received() const;
  std::string data_received() const;
  std::vector<Negotiation> negotiations_received() const;
  // The door closed the connection (or it broke).
  bool closed() const { return closed_; }

  bool wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout = default_timeout);
  bool wait_for_screen(const std::function<bool(const ScreenGrid&)>& condition,
                       std::chrono::milliseconds timeout = default_timeout);
  bool wait_for_cursor(Cursor where, std::chrono::milliseconds timeout = default_timeout);
  bool wait_for_close(std::chrono::milliseconds timeout = default_timeout);

 private:
  enum class Telnet { data, iac, command, subnegotiation, subnegotiation_iac };

  void read_loop();
  void take_wire(std::string_view bytes);         // with mutex_ held
  void to_terminal(unsigned char byte);           // with mutex_ held
  void negotiate(int command, int option);        // with mutex_ held
  void subnegotiated();                           // with mutex_ held
  void write_wire(std::string_view bytes);        // with mutex_ held
  static void on_output(const char* bytes, std::size_t length, void* user);
  friend struct VtermCallerHooks;  // the emulator's screen callbacks

  VtermCallerOptions options_;
  int socket_ = -1;
  int wake_[2] = {-1, -1};  // a pipe that stops the reader
  mutable std::mutex mutex_;
  VTerm* vterm_ = nullptr;
  VTermScreen* vterm_screen_ = nullptr;
  bool cursor_visible_ = true;
  int bells_ = 0;
  int scrolled_lines_ = 0;
  Telnet telnet_ = Telnet::data;
  int command_ = 0;
  std::string subnegotiation_;  // the option, then the data
  bool him_on_[256] = {};  // options the caller agreed the door may use
  bool us_on_[256] = {};   // options the caller agreed to use
  std::string wire_;
  std::string data_;
  std::vector<Negotiation> negotiations_;
  std::atomic<bool> closed_ = false;
  bool hung_up_ = false;
  std::thread reader_;
};

}  // namespace qevnet::tests
