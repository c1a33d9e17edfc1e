#pragma once
// Byte I/O on the console's descriptors. Every wait is the one wait of
// wait_terms.h, so that a request signal, a limit's end or the console's
// hang-up cuts it short.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/endpoints.h"
#include "platform/wait_terms.h"

namespace qevnet::platform {

// How long a write to the console may wait for its reader.
struct WriteLimits {
  int stall_ms = 60'000;          // no byte taken this long: the reader is gone
  int total_ms = -1;              // the whole write gives up after this (-1: no bound)
  bool give_way_to_end = true;    // a request to end stops the wait
};

enum class WriteStatus { done, gone, interrupted, out_of_time };

// Writes `bytes` to the endpoint without ever blocking in the call itself:
// the wait for a reader that does not read is bounded by `limits`.
WriteStatus write_within(const Endpoint& endpoint, std::string_view bytes, const WriteLimits& limits);

// Gives the endpoint a description of its own that never blocks on a write,
// so that a stalled reader cannot hold the program; the shell's shared one
// is left as it is. Where none can be had, writes wait for room first.
void prepare_writes(Endpoint& endpoint);
void release_writes(Endpoint& endpoint);

enum class ReadStatus { data, timeout, interrupted, closed };
// Waits up to `timeout_ms` (-1: no limit) for input and reads what is there.
// A request signal, also one that arrived just before the wait, makes it
// return `interrupted`.
ReadStatus read_available(int fd, int timeout_ms, std::uint8_t* buffer, std::size_t size,
                          std::size_t& got);
// The same, waiting up to the moment `until` (none: no limit): a wait whose
// end is known as a moment reads the clock once, in the wait itself.
ReadStatus read_available_until(int fd, std::optional<WaitClock::time_point> until, std::uint8_t* buffer,
                                std::size_t size, std::size_t& got);

}  // namespace qevnet::platform
