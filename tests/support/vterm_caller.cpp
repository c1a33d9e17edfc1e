/*
 * Turns a telnet connection into a libvterm screen that tests can inspect. The constructor
 * connects, sets up the emulator and starts a reader thread, whose read_loop gives each chunk to
 * take_wire; that strips the protocol, answers negotiations and feeds the data on through
 * to_terminal. What the emulator emits, reports and keys alike, goes out through on_output and
 * write_wire. One non-recursive mutex guards the emulator, the logs and the sending: the reader
 * and the public methods lock it, so the helpers beneath them must not. The reader is joined
 * before the socket closes and the emulator is freed.
 */
#include "tests/support/vterm_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "tests/support/cp437_chart.h"

namespace qevnet::tests {
namespace {

// WILL to DONT are consecutive, and take_wire's range test for the four negotiation commands rests
// on that.
constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                        SE = 240;
constexpr int ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// A PC ANSI terminal's own colours, which a reset brings back, are light
// grey on black.
Colour colour_of(const VTermColor& colour, bool foreground) {
  // The default marks are flags beside the colour's type, so they are tested first; otherwise a
  // default colour would be read as a plain indexed or RGB one.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return Colour::indexed(foreground ? 7 : 0);
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return Colour::indexed(colour.indexed.idx);
  // Packed as 0xRRGGBB: red 1, green 2, blue 3 gives 0x010203.
  return Colour::rgb(static_cast<std::uint32_t>(colour.rgb.red) << 16 |
                     static_cast<std::uint32_t>(colour.rgb.green) << 8 | colour.rgb.blue);
}

// ESC [ row ; column R, the answer to ESC [ 6 n.
bool is_position_report(std::string_view bytes) {
  // The shortest report, ESC [ 1 ; 1 R, has six bytes; dropping two in front and one behind leaves
  // "1;1" as the body.
  if (bytes.size() < 6 || !bytes.starts_with("\x1b[") || bytes.back() != 'R') return false;
  const auto body = bytes.substr(2, bytes.size() - 3);
  return body.find_first_not_of("0123456789;") == std::string_view::npos && body.find(';') != std::string_view::npos;
}

// A lone 255 in data would be read as the start of a telnet command, so the three bytes 65 255 66
// leave as the four bytes 65 255 255 66.
std::string doubled_iac(std::string_view data) {
  std::string wire;
  for (const char c : data) {
    wire.push_back(c);
    if (static_cast<unsigned char>(c) == IAC) wire.push_back(c);
  }
  return wire;
}

}  // namespace

// The emulator calls these while it takes input, on the reader's thread with mutex_ already held
// by read_loop; locking here would deadlock.
struct VtermCallerHooks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      static_cast<VtermCaller*>(user)->cursor_visible_ = value->boolean != 0;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<VtermCaller*>(user)->bells_;
    return 1;
  }
  static int pushed_off_the_top(int, const VTermScreenCell*, void* user) {
    ++static_cast<VtermCaller*>(user)->scrolled_lines_;
    return 1;
  }
};

namespace {

// The entries go by position and must keep libvterm's field order. The library keeps the pointer,
// not a copy, so the table has to outlive every emulator.
const VTermScreenCallbacks screen_callbacks = {
    nullptr,                          // damage
    nullptr,                          // moverect
    nullptr,                          // movecursor
    &VtermCallerHooks::settermprop,   // settermprop
    &VtermCallerHooks::bell,          // bell
    nullptr,                          // resize
    &VtermCallerHooks::pushed_off_the_top,  // sb_pushline
    nullptr,                          // sb_popline
};

}  // namespace

VtermCaller::VtermCaller(int port, VtermCallerOptions options) : options_(options) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) throw std::system_error(errno, std::generic_category(), "caller: socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    // The destructor does not run for a constructor that throws, so the descriptors are closed by
    // hand, with errno saved first because close may change it.
    const int error = errno;
    ::close(socket_);
    if (wake_[0] >= 0) ::close(wake_[0]);
    throw std::system_error(error, std::generic_category(),
                            "caller: connect to 127.0.0.1:" + std::to_string(port));
  }
  vterm_ = vterm_new(options_.rows, options_.columns);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &VtermCaller::on_output, this);
  // Keeps bold apart from colour: with this on, bold red (index 1) would come back as index 9 and
  // a test could not tell which the door had sent.
  vterm_state_set_bold_highbright(vterm_obtain_state(vterm_), 0);
  vterm_screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(vterm_screen_, &screen_callbacks, this);
  vterm_screen_reset(vterm_screen_, 1);
  // Started last, since the reader uses the emulator and its callbacks at once; until here nothing
  // needs the lock.
  reader_ = std::thread([this] { read_loop(); });
}

VtermCaller::~VtermCaller() {
  // Joins the reader, which would otherwise feed a freed emulator.
  if (!hung_up_) hang_up();
  vterm_free(vterm_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void VtermCaller::hang_up(HangUp how) {
  if (hung_up_) return;
  hung_up_ = true;
  const char stop = 'x';
  while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  // Joined before mutex_ is taken: the reader may be waiting for that lock in order to finish its
  // last chunk, and holding it here would block both for ever.
  if (reader_.joinable()) reader_.join();
  const std::lock_guard lock(mutex_);
  if (how == HangUp::reset) {
    // Lingering on with a time of zero makes close send a reset instead of an orderly end.
    const linger abort_it{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort_it, sizeof abort_it);
  }
  ::close(socket_);
  // Makes write_wire drop whatever is sent after the hang-up, rather than write to a descriptor
  // number that may be in use again.
  socket_ = -1;
}

void VtermCaller::read_loop() {
  pollfd watched[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  char buffer[4096];
  for (;;) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Checked before the socket, so bytes still waiting there stay unread. It returns past the
    // line that sets closed_, which therefore reports the door's end of the connection and not the
    // caller's own hang-up.
    if (watched[1].revents != 0) return;  // hanging up
    const ssize_t got = ::read(socket_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Locked only after the read, so a quiet connection never keeps the test from looking at the
    // screen.
    const std::lock_guard lock(mutex_);
    take_wire(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  closed_ = true;
}

// The parser's state lives in members, so a sequence may be split between reads: 255 251 at the
// end of one chunk and 1 at the start of the next still make WILL ECHO.
void VtermCaller::take_wire(std::string_view bytes) {
  wire_.append(bytes);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (telnet_) {
      case Telnet::data:
        if (byte == IAC) {
          telnet_ = Telnet::iac;
        } else {
          to_terminal(byte);
        }
        break;
      case Telnet::iac:
        if (byte == IAC) {
          to_terminal(byte);
          telnet_ = Telnet::data;
        } else if (byte >= WILL && byte <= DONT) {
          command_ = byte;
          telnet_ = Telnet::command;
        } else if (byte == SB) {
          subnegotiation_.clear();
          telnet_ = Telnet::subnegotiation;
        } else {
          telnet_ = Telnet::data;  // NOP, GA and the like: nothing to do
        }
        break;
      case Telnet::command:
        negotiations_.emplace_back(command_, byte);
        negotiate(command_, byte);
        telnet_ = Telnet::data;
        break;
      case Telnet::subnegotiation:
        if (byte == IAC) {
          telnet_ = Telnet::subnegotiation_iac;
        } else {
          subnegotiation_.push_back(c);
        }
        break;
      case Telnet::subnegotiation_iac:
        if (byte == SE) {
          subnegotiated();
          telnet_ = Telnet::data;
        } else {
          // The first 255 of a doubled pair was held back by the state change, so the pair adds a
          // single 255 here.
          subnegotiation_.push_back(c);
          telnet_ = Telnet::subnegotiation;
        }
        break;
    }
  }
}

// The emulator is always in UTF-8 mode, hence the translation of code page 437 bytes. data_ keeps
// the byte as it came, before that.
void VtermCaller::to_terminal(unsigned char byte) {
  data_.push_back(static_cast<char>(byte));
  // Controls and ASCII as they are; the upper half as its code page 437 glyph.
  const std::string utf8 =
      byte < 0x80 || options_.utf8 ? std::string(1, static_cast<char>(byte)) : cp437_chart_utf8(byte);
  // May call on_output before it returns, so the reply to a position query is sent from inside
  // this call.
  vterm_input_write(vterm_, utf8.data(), utf8.size());
}

// A terminal type asked for (TERMINAL-TYPE SEND) is told.
void VtermCaller::subnegotiated() {
  // The braces build a two-byte string, the option and then 1 for SEND; parentheses would mean 24
  // copies of the byte 1.
  if (options_.terminal_type.empty() || subnegotiation_ != std::string{char(TTYPE), 1}) return;
  // For the type "ansi" the reply is 255 250 24 0, the four letters, 255 240; the 0 stands for IS.
  write_wire(std::string{char(IAC), char(SB), char(TTYPE), 0} + options_.terminal_type +
             std::string{char(IAC), char(SE)});
}

// him_on_ follows WILL and WONT, us_on_ follows DO and DONT. The option arrives as one byte, so it
// always fits their 256 entries.
void VtermCaller::negotiate(int command, int option) {
  const bool agreeable = options_.agree_to_echo_and_sga;
  const bool describes = !options_.terminal_type.empty() && (option == NAWS || option == TTYPE);
  const auto answer = [&](unsigned char reply) {
    const char bytes[] = {static_cast<char>(IAC), static_cast<char>(reply), static_cast<char>(option)};
    write_wire(std::string_view(bytes, 3));
  };
  // The Q method cut down to agreeing to a few options: a request for what
  // is already so is not answered, so no two sides negotiate in a loop.
  switch (command) {
    case WILL:
      if (agreeable && (option == ECHO || option == SGA)) {
        if (!him_on_[option]) answer(DO);
        him_on_[option] = true;
      } else {
        answer(DONT);
      }
      break;
    case WONT:
      if (him_on_[option]) answer(DONT);
      him_on_[option] = false;
      break;
    case DO:
      // ECHO is missing here on purpose of the protocol's two directions: the door may echo, but a
      // request that the caller echo gets WONT.
      if ((agreeable && option == SGA) || describes) {
        if (!us_on_[option]) {
          answer(WILL);
          if (option == NAWS) {
            // Width, then height, two bytes each; 255 doubled.
            std::string size{char(IAC), char(SB), char(NAWS)};
            // 80 columns by 25 rows go out as 0 80 0 25. The size is told only when the option
            // turns on, so a repeated DO does not send it again.
            for (const int value : {options_.columns, options_.rows}) {
              for (const int byte : {value >> 8, value & 0xFF}) {
                size.push_back(static_cast<char>(byte));
                if (byte == IAC) size.push_back(static_cast<char>(byte));
              }
            }
            write_wire(size + std::string{char(IAC), char(SE)});
          }
        }
        us_on_[option] = true;
      } else {
        answer(WONT);
      }
      break;
    case DONT:
      if (us_on_[option]) answer(WONT);
      us_on_[option] = false;
      break;
  }
}

// A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
// connection into an error instead of a SIGPIPE that would end the test program.
void VtermCaller::write_wire(std::string_view bytes) {
  while (!bytes.empty() && socket_ >= 0) {
    const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // the door is gone; the reader sees it too
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void VtermCaller::on_output(const char* bytes, std::size_t length, void* user) {
  // The emulator's answers and keys, with mutex_ held by whoever fed it.
  auto& caller = *static_cast<VtermCaller*>(user);
  const std::string_view output(bytes, length);
  if (!caller.options_.answer_position_reports && is_position_report(output)) return;
  caller.write_wire(doubled_iac(output));
}

void VtermCaller::type(std::string_view utf8) {
  if (options_.utf8) {
    send_data(utf8);
    return;
  }
  std::string bytes;
  // The whole text is converted before anything is sent, so a character without a byte throws with
  // nothing typed.
  for (const char32_t code_point : decode_utf8(utf8)) {
    if (code_point < 0x80) {
      bytes.push_back(static_cast<char>(code_point));
      continue;
    }
    const auto byte = cp437_chart_byte(code_point);
    if (!byte) throw std::invalid_argument("caller: no code page 437 byte for U+" + std::to_string(code_point));
    bytes.push_back(static_cast<char>(*byte));
  }
  send_data(bytes);
}

// The length is given because a plain literal would end at the NUL and send only CR.
void VtermCaller::press_enter() { send_data(std::string_view("\r\0", 2)); }

void VtermCaller::press_key(int vterm_key, int vterm_modifier) {
  // The key's bytes come back through on_output during the call below, on this thread, and
  // on_output relies on this lock.
  const std::lock_guard lock(mutex_);
  vterm_keyboard_key(vterm_, static_cast<VTermKey>(vterm_key), static_cast<VTermModifier>(vterm_modifier));
}

void VtermCaller::send_data(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  write_wire(doubled_iac(bytes));
}

void VtermCaller::send_wire(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  write_wire(bytes);
}

// Copies the grid under one lock, so a chunk is seen either wholly applied or not at all.
ScreenGrid VtermCaller::screen() const {
  const std::lock_guard lock(mutex_);
  ScreenGrid grid(options_.rows, options_.columns);
  for (int row = 0; row < options_.rows; ++row) {
    for (int column = 0; column < options_.columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(vterm_screen_, VTermPos{row, column}, &cell);
      // libvterm counts from 0 and the grid from 1: its cell 0,0 is 1,1 here.
      Cell& out = grid.at(row + 1, column + 1);
      // A cell never written holds 0; it shows as a blank, but the flag still tells it from a
      // space the door wrote.
      out.erased = cell.chars[0] == 0;
      out.glyph = out.erased ? U' ' : static_cast<char32_t>(cell.chars[0]);
      out.foreground = colour_of(cell.fg, true);
      out.background = colour_of(cell.bg, false);
      out.bold = cell.attrs.bold != 0;
      out.blink = cell.attrs.blink != 0;
    }
  }
  return grid;
}

Cursor VtermCaller::cursor() const {
  const std::lock_guard lock(mutex_);
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row + 1, position.col + 1};
}

bool VtermCaller::cursor_visible() const {
  const std::lock_guard lock(mutex_);
  return cursor_visible_;
}

int VtermCaller::bells() const {
  const std::lock_guard lock(mutex_);
  return bells_;
}

int VtermCaller::scrolled_lines() const {
  const std::lock_guard lock(mutex_);
  return scrolled_lines_;
}

std::string VtermCaller::wire_received() const {
  const std::lock_guard lock(mutex_);
  return wire_;
}

std::string VtermCaller::data_received() const {
  const std::lock_guard lock(mutex_);
  return data_;
}

std::vector<Negotiation> VtermCaller::negotiations_received() const {
  const std::lock_guard lock(mutex_);
  return negotiations_;
}

bool VtermCaller::wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout) {
  return wait_for_screen([&](const ScreenGrid& grid) { return grid.contains(utf8); }, timeout);
}

bool VtermCaller::wait_for_screen(const std::function<bool(const ScreenGrid&)>& condition,
                                  std::chrono::milliseconds timeout) {
  // The condition gets its own copy after the lock is released, so it may call cursor() or the
  // other readers without deadlock.
  return wait_until([&] { return condition(screen()); }, timeout);
}

bool VtermCaller::wait_for_cursor(Cursor where, std::chrono::milliseconds timeout) {
  return wait_until([&] { return cursor() == where; }, timeout);
}

bool VtermCaller::wait_for_close(std::chrono::milliseconds timeout) {
  return wait_until([&] { return closed(); }, timeout);
}

}  // namespace qevnet::tests
