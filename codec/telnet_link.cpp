#include "codec/telnet_link.h"

#include <libtelnet.h>

#include <new>
#include <utility>
#include <vector>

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

}  // namespace

struct TelnetLink::Parser {
  telnet_t* telnet = nullptr;
  std::string* sent = nullptr;      // where the protocol's output goes now
  std::string* received = nullptr;  // where data from the peer goes now
  std::string replies;
  bool after_cr = false;  // the last data byte was a CR
  SubnegotiationFilter subnegotiations;

  Parser() { start(); }
  ~Parser() { telnet_free(telnet); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  void start() {
    telnet = telnet_init(door_options, &Parser::on_event, 0, this);
    if (telnet == nullptr) throw std::bad_alloc();
    // The board's own requests, already on the wire: only the states they
    // leave behind are wanted, so the bytes are thrown away.
    std::string board_sent;
    sent = &board_sent;
    telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet, TELNET_DO, TELNET_TELOPT_SGA);
    sent = nullptr;
  }

  void take_data(const char* bytes, std::size_t size) {
    if (received == nullptr) return;
    for (std::size_t at = 0; at < size; ++at) {
      const char byte = bytes[at];
      if (after_cr && (byte == '\n' || byte == '\0')) {
        after_cr = false;
        continue;
      }
      after_cr = byte == '\r';
      received->push_back(byte);
    }
  }

  static void on_event(telnet_t*, telnet_event_t* event, void* user_data) {
    auto& parser = *static_cast<Parser*>(user_data);
    switch (event->type) {
      case TELNET_EV_DATA:
        parser.take_data(event->data.buffer, event->data.size);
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

TelnetLink::TelnetLink() : parser_(std::make_unique<Parser>()) {}

TelnetLink::~TelnetLink() = default;

std::string TelnetLink::receive(std::string_view bytes) {
  std::string protocol;
  std::vector<Subnegotiation> finished;
  parser_->subnegotiations.take(bytes, protocol, finished);
  std::string data;
  parser_->received = &data;
  parser_->sent = &parser_->replies;
  telnet_recv(parser_->telnet, protocol.data(), protocol.size());
  parser_->received = nullptr;
  parser_->sent = nullptr;
  return data;
}

bool TelnetLink::skipping() const { return parser_->subnegotiations.skipping(); }

void TelnetLink::input_went_quiet() { parser_->subnegotiations.input_went_quiet(); }

std::string TelnetLink::send(std::string_view data) {
  std::string wire;
  parser_->sent = &wire;
  telnet_send(parser_->telnet, data.data(), data.size());
  parser_->sent = nullptr;
  return wire;
}

std::string TelnetLink::take_replies() { return std::exchange(parser_->replies, {}); }

}  // namespace qevnet::codec
