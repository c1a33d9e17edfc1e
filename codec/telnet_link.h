#pragma once
// qevnet's side of a caller's telnet connection: the protocol taken out of
// the caller's bytes and put into ours, with no I/O of its own (bytes in,
// bytes out), so that it can sit between the socket and the same key
// decoder and renderer as any terminal.
//
// Two roles:
// - door: a board has set up the connection already. It asked the caller
//   for server echo and character mode (IAC WILL ECHO, IAC WILL
//   SUPPRESS-GO-AHEAD, IAC DO SUPPRESS-GO-AHEAD) before it started the door,
//   so the link begins as if it had sent those itself: the caller's answers
//   (DO ECHO, DO SGA, WILL SGA, or a refusal) settle the options without a
//   reply.
// - service: nobody is in front (inetd, a socket-activated service): the
//   link asks for itself. Its first replies are IAC WILL ECHO, IAC WILL SGA,
//   IAC DO NAWS and IAC DO TERMINAL-TYPE; once the caller agrees to send its
//   terminal type the link asks for it (IAC SB TERMINAL-TYPE SEND IAC SE).
//   The caller's window size (NAWS) and first terminal type are kept.
//
// Besides those options it accepts BINARY both ways when asked. Everything
// else is refused politely (WONT for a DO, DONT for a WILL), and an answer
// is never answered again, so that no two sides negotiate in a loop (the Q
// method).
//
// Subnegotiations (whole, whatever their length) and the other commands
// (NOP, AYT, IP, GA, ...) are dropped; the protocol library never sees a
// subnegotiation (codec/telnet_subnegotiations.h). A caller that starts
// compressing its input (only a server may) is not followed: nothing it
// sends is read until its input has gone quiet for quiet_ms.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codec/telnet_subnegotiations.h"

namespace qevnet::codec {

enum class TelnetRole { door, service };

struct WindowSize {
  int rows = 0;
  int columns = 0;
};

class TelnetLink {
 public:
  explicit TelnetLink(TelnetRole role = TelnetRole::door);
  ~TelnetLink();
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // Bytes from the peer in, data bytes out: negotiations and subnegotiations
  // taken out (answered where the protocol asks for an answer: see
  // take_replies), IAC IAC as byte 255, CR LF and CR NUL as one CR (also when
  // the pair is split across two calls). A command split across calls is
  // taken out whole.
  std::string receive(std::string_view bytes);
  // Whether receive would give `bytes` back as they are and change nothing
  // (between commands, no IAC, no CR, none just before): then the caller
  // may take them as data without it, as it may nearly every typed key.
  bool received_as_is(std::string_view bytes) const;

  // Data for the peer, every 255 doubled.
  std::string send(std::string_view data);
  // Whether `data` is its own wire (it holds no 255), as nearly every echo
  // is: then it may go out as it is, without send's copy. A loop, not a
  // search, and inline: an echo is a few bytes, and every key has one.
  static bool sent_as_is(std::string_view data) {
    for (const char byte : data) {
      if (byte == '\xff') return false;
    }
    return true;
  }

  // Bytes the protocol wants sent to the peer now (answers to its
  // negotiations, the service's own requests); empty once taken.
  std::string take_replies();
  // Whether take_replies would give any.
  bool has_replies() const;

  // While skipping, the caller waits at most quiet_ms for the next bytes
  // and calls input_went_quiet() when none came.
  static constexpr int quiet_ms = SubnegotiationFilter::quiet_ms;
  bool skipping() const;
  void input_went_quiet();

  // Service: what the caller's client told. A window size of 0 in either
  // direction (the client does not know) or of more than max_window_side
  // is none. A terminal type is kept in lower case when it is 1 to 40
  // letters, digits and "-_./+" (the names terminal types have); otherwise
  // it is none.
  static constexpr int max_window_side = 9999;
  std::optional<WindowSize> window_size() const;
  std::optional<std::string> terminal_type() const;
  // A window size that came since the last call (the caller resized).
  std::optional<WindowSize> take_window_size_change();
  // Whether both questions have their answer: a size or a refusal of NAWS,
  // and a terminal type (or a reply that names none) or a refusal of it.
  bool caller_described() const;

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace qevnet::codec
