#pragma once
// A sequence as a list of steps. Before each step the statement check runs,
// and the step's number is what a fatal report's address names: numbers
// count up from the sequence's first, one per step, so no two steps share
// one. The list stops when the run has ended.
#include <cstdint>

#include "runframe/run_frame.h"
#include "runframe/statement_check.h"

namespace qevnet::runframe {

// The first step numbers of the two sequences: up to 0x7FFF steps each.
inline constexpr std::uint16_t main_sequence_first_step = 0x0001;
inline constexpr std::uint16_t error_sequence_first_step = 0x8001;

// `act(step)` for each of `steps` in order, each after its statement check.
template <class Steps, class Act>
void run_steps(RunFrame& frame, std::uint16_t first_step, const Steps& steps, Act&& act) {
  std::uint16_t number = first_step;
  for (const auto& step : steps) {
    if (!check_break(frame, number++)) return;
    act(step);
    if (frame.end_asked) return;
  }
}

}  // namespace qevnet::runframe
