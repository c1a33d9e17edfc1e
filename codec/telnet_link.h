#pragma once
// The door's side of a telnet connection that the board has set up already:
// the protocol taken out of the caller's bytes and put into ours, with no
// I/O of its own (bytes in, bytes out), so that it can sit between the
// socket and the same key decoder and renderer as any terminal.
//
// Options: the board has asked the caller for server echo and character
// mode (IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD, IAC DO SUPPRESS-GO-AHEAD)
// before it started the door, so the link begins as if it had sent those
// itself: the caller's answers (DO ECHO, DO SGA, WILL SGA, or a refusal)
// settle the options without a reply. Besides those it accepts BINARY both
// ways when asked. Everything else is refused politely (WONT for a DO, DONT
// for a WILL), and an answer is never answered again, so that no two sides
// negotiate in a loop (the Q method).
//
// Subnegotiations (whole, whatever their length) and the other commands
// (NOP, AYT, IP, GA, ...) are dropped; the protocol library never sees a
// subnegotiation (codec/telnet_subnegotiations.h). A caller that starts
// compressing its input (only a server may) is not followed: nothing it
// sends is read until its input has gone quiet for quiet_ms.
#include <memory>
#include <string>
#include <string_view>

#include "codec/telnet_subnegotiations.h"

namespace qevnet::codec {

class TelnetLink {
 public:
  TelnetLink();
  ~TelnetLink();
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // Bytes from the peer in, data bytes out: negotiations and subnegotiations
  // taken out (answered where the protocol asks for an answer: see
  // take_replies), IAC IAC as byte 255, CR LF and CR NUL as one CR (also when
  // the pair is split across two calls). A command split across calls is
  // taken out whole.
  std::string receive(std::string_view bytes);

  // Data for the peer, every 255 doubled.
  std::string send(std::string_view data);

  // Bytes the protocol wants sent to the peer now (answers to its
  // negotiations); empty once taken.
  std::string take_replies();

  // While skipping, the caller waits at most quiet_ms for the next bytes
  // and calls input_went_quiet() when none came.
  static constexpr int quiet_ms = SubnegotiationFilter::quiet_ms;
  bool skipping() const;
  void input_went_quiet();

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace qevnet::codec
