#include "codec/telnet_link.h"

#include <libtelnet.h>

#include <new>
#include <utility>

namespace qevnet::codec {
namespace {

// What the door does itself (us) and lets the caller do (him); every option
// not listed is refused.
constexpr telnet_telopt_t door_options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// The service also lets the caller tell its window size and terminal type.
constexpr telnet_telopt_t service_options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

constexpr unsigned char WILL = 251, WONT = 252, TTYPE_IS = 0;
constexpr char ttype_send[] = {'\xff', '\xfa', TELNET_TELOPT_TTYPE, 1, '\xff', '\xf0'};
constexpr std::size_t max_terminal_type = 40;

std::optional<WindowSize> window_size_in(const std::string& data) {
  if (data.size() != 4) return std::nullopt;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(data[at]); };
  const WindowSize size{byte(2) << 8 | byte(3), byte(0) << 8 | byte(1)};
  if (size.rows <= 0 || size.columns <= 0) return std::nullopt;
  if (size.rows > TelnetLink::max_window_side || size.columns > TelnetLink::max_window_side) return std::nullopt;
  return size;
}

std::optional<std::string> terminal_type_in(const std::string& data) {
  if (data.size() < 2 || data.size() > 1 + max_terminal_type || data[0] != TTYPE_IS) return std::nullopt;
  std::string name;
  for (char c : std::string_view(data).substr(1)) {
    // ASCII by hand: the names are no text of any locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         std::string_view("-_./+").find(c) != std::string_view::npos;
    if (!allowed) return std::nullopt;
    name.push_back(c);
  }
  return name;
}

}  // namespace

struct TelnetLink::Parser {
  telnet_t* telnet = nullptr;
  std::string* sent = nullptr;      // where the protocol's output goes now
  std::string* received = nullptr;  // where data from the peer goes now
  std::string replies;
  bool after_cr = false;  // the last data byte was a CR
  SubnegotiationFilter subnegotiations;
  TelnetRole role;
  // Service: what the caller told of its terminal.
  std::optional<WindowSize> window_size;
  bool window_size_changed = false;
  bool window_size_answered = false;
  std::optional<std::string> terminal_type;
  bool terminal_type_asked = false;
  bool terminal_type_answered = false;

  explicit Parser(TelnetRole role) : role(role) { start(); }
  ~Parser() { telnet_free(telnet); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  void start() {
    telnet = telnet_init(role == TelnetRole::door ? door_options : service_options, &Parser::on_event, 0, this);
    if (telnet == nullptr) throw std::bad_alloc();
    if (role == TelnetRole::service) {
      sent = &replies;
      telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
      telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_SGA);
      telnet_negotiate(telnet, TELNET_DO, TELNET_TELOPT_NAWS);
      telnet_negotiate(telnet, TELNET_DO, TELNET_TELOPT_TTYPE);
      sent = nullptr;
      return;
    }
    // The board's own requests, already on the wire: only the states they
    // leave behind are wanted, so the bytes are thrown away.
    std::string board_sent;
    sent = &board_sent;
    telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet, TELNET_DO, TELNET_TELOPT_SGA);
    sent = nullptr;
  }

  // The service's reading of what the caller said about its terminal. A
  // refusal of what was asked is told by the caller's WONT; the library
  // answers the rest.
  void heed(const PeerMessages& found) {
    if (role != TelnetRole::service) return;
    for (const Negotiation& negotiation : found.negotiations) {
      if (negotiation.option == TELNET_TELOPT_NAWS && negotiation.command == WONT) window_size_answered = true;
      if (negotiation.option != TELNET_TELOPT_TTYPE) continue;
      if (negotiation.command == WONT) terminal_type_answered = true;
      if (negotiation.command == WILL && !terminal_type_asked) {
        terminal_type_asked = true;
        replies.append(ttype_send, sizeof ttype_send);
      }
    }
    for (const Subnegotiation& subnegotiation : found.subnegotiations) {
      if (subnegotiation.option == TELNET_TELOPT_NAWS) {
        window_size_answered = true;
        if (const auto size = subnegotiation.cut ? std::nullopt : window_size_in(subnegotiation.data)) {
          window_size = size;
          window_size_changed = true;
        }
      } else if (subnegotiation.option == TELNET_TELOPT_TTYPE && terminal_type_asked && !terminal_type_answered) {
        // Only the first answer: asked again, a client names its next type.
        terminal_type_answered = true;
        if (!subnegotiation.cut) terminal_type = terminal_type_in(subnegotiation.data);
      }
    }
  }

  void take_data(const char* bytes, std::size_t size, std::string& data) {
    for (std::size_t at = 0; at < size; ++at) {
      const char byte = bytes[at];
      if (after_cr && (byte == '\n' || byte == '\0')) {
        after_cr = false;
        continue;
      }
      after_cr = byte == '\r';
      data.push_back(byte);
    }
  }

  static void on_event(telnet_t*, telnet_event_t* event, void* user_data) {
    auto& parser = *static_cast<Parser*>(user_data);
    switch (event->type) {
      case TELNET_EV_DATA:
        if (parser.received != nullptr) parser.take_data(event->data.buffer, event->data.size, *parser.received);
        break;
      case TELNET_EV_SEND:
        if (parser.sent != nullptr) parser.sent->append(event->data.buffer, event->data.size);
        break;
      default:
        // Negotiations are settled by the library; other commands,
        // warnings and errors change nothing for the door.
        break;
    }
  }
};

TelnetLink::TelnetLink(TelnetRole role) : parser_(std::make_unique<Parser>(role)) {}

TelnetLink::~TelnetLink() = default;

std::string TelnetLink::receive(std::string_view bytes) {
  // Between commands, bytes without IAC are data to the filter and the
  // protocol library alike (nearly every typed key): they go straight in.
  if (parser_->subnegotiations.in_data() && bytes.find('\xff') == std::string_view::npos) {
    std::string data;
    parser_->take_data(bytes.data(), bytes.size(), data);
    return data;
  }
  std::string protocol;
  PeerMessages found;
  parser_->subnegotiations.take(bytes, protocol, found);
  std::string data;
  parser_->received = &data;
  parser_->sent = &parser_->replies;
  telnet_recv(parser_->telnet, protocol.data(), protocol.size());
  parser_->received = nullptr;
  parser_->sent = nullptr;
  parser_->heed(found);
  return data;
}

bool TelnetLink::received_as_is(std::string_view bytes) const {
  if (!parser_->subnegotiations.in_data() || parser_->after_cr) return false;
  // A loop, not a search: the bytes are nearly always one key.
  for (const char byte : bytes) {
    if (byte == '\xff' || byte == '\r') return false;
  }
  return true;
}

bool TelnetLink::skipping() const { return parser_->subnegotiations.skipping(); }

void TelnetLink::input_went_quiet() { parser_->subnegotiations.input_went_quiet(); }

std::string TelnetLink::send(std::string_view data) {
  // Doubling byte 255 is all the protocol does to data: without one, the
  // data is the wire (as it is for nearly every echo).
  if (sent_as_is(data)) return std::string(data);
  std::string wire;
  parser_->sent = &wire;
  telnet_send(parser_->telnet, data.data(), data.size());
  parser_->sent = nullptr;
  return wire;
}

std::string TelnetLink::take_replies() { return std::exchange(parser_->replies, {}); }

bool TelnetLink::has_replies() const { return !parser_->replies.empty(); }

std::optional<WindowSize> TelnetLink::window_size() const { return parser_->window_size; }

std::optional<std::string> TelnetLink::terminal_type() const { return parser_->terminal_type; }

std::optional<WindowSize> TelnetLink::take_window_size_change() {
  if (!std::exchange(parser_->window_size_changed, false)) return std::nullopt;
  return parser_->window_size;
}

bool TelnetLink::caller_described() const {
  return parser_->window_size_answered && parser_->terminal_type_answered;
}

}  // namespace qevnet::codec
