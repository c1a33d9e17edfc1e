#pragma once
// A hundred piped runs of qevnet started at once in one directory, against
// the plainest way to put the same answers into one file: a shell loop
// that runs `cat answers >> file` for each run in turn. Measured: the wall
// time of each, and the longest time any run held the application file's
// lock, as a prober outside the runs sees it (see lock_prober.h).
#include <optional>
#include <string>
#include <vector>

#include "bench/lock_prober.h"
#include "bench/pty_session.h"
#include "bench/test_forms.h"

namespace qevnet::bench {

inline constexpr int concurrent_run_count = 100;
inline constexpr int burst_run_count = 1000;

// One input file per run in `directory`, `count` of them: nine answers of
// 100-255 printable bytes (quotes among them), each ended by CR, that name
// their run and field.
std::vector<std::string> write_concurrent_inputs(const std::string& directory, int count = concurrent_run_count);

struct ConcurrentRuns {
  double wall_ms = 0;  // from the moment all may start to the end of the last
  LockHolds holds;
};

// Starts one run of `qevnet` (or any program that reads its answers from
// standard input and appends them the same way) per input, all held at a gate until every one
// is forked, in the fresh `directory` with `form` as QEVNET.DAT and an empty
// QEVNET.APP. With `probe_lock` a prober watches the lock meanwhile; it
// keeps a core busy, so the wall time to report comes from a round without
// it. Nothing when a run did not end with status 0 within a minute or the
// file does not hold every run's nine records, together and intact.
std::optional<ConcurrentRuns> measure_concurrent_runs(const ChildSpec& qevnet, const std::string& directory,
                                                      const Cells& form, const std::vector<std::string>& inputs,
                                                      bool probe_lock);

// The rate, in appends per second, at which this disk takes one run's
// records each as one open, write, fsync and close, one after the other,
// in a directory prepared the same way.
std::optional<double> measure_fsync_append_rate(const std::string& directory, const Cells& form,
                                                const std::vector<std::string>& inputs);

// The reference: `sh` running `cat INPUT >> QEVNET.APP` for each input in
// turn, in a directory prepared the same way; its wall time in ms.
std::optional<double> measure_append_loop(const std::string& directory, const Cells& form,
                                          const std::vector<std::string>& inputs);

}  // namespace qevnet::bench
