#!/usr/bin/env bash
# Runs every fuzz target at once, each for QEVNET_FUZZ_SECONDS (default 300:
# faults that took minutes to find have been missed by shorter runs), from
# the seed corpus in fuzz/corpus/<target>/, and fails if any of them
# crashes, leaks or breaks an invariant. The machine's cores
# (QEVNET_FUZZ_CORES, default all) are shared out among the targets: a
# target given two or more runs that many fuzzing processes. New inputs go
# to BUILD-DIR's own corpus, so the seeds in the repository stay small; a
# failing input and each target's log are kept in BUILD-DIR/fuzz-artifacts/.
# Usage: fuzz/run_all.sh BUILD-DIR   (a build configured with -DQEVNET_FUZZ=ON)
set -uo pipefail
build=$(cd "${1:?usage: fuzz/run_all.sh BUILD-DIR}" && pwd)  # the form fuzzer changes directory
source_dir=$(cd "$(dirname "$0")/.." && pwd)
seconds=${QEVNET_FUZZ_SECONDS:-300}
cores=${QEVNET_FUZZ_CORES:-$(nproc)}
targets=(form_loader line_entry stream_output telnet_link caller_input drop_file)
per_target=$((cores / ${#targets[@]}))
[ "$per_target" -ge 1 ] || per_target=1
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

run_target() {
  local target=$1 corpus="$build/fuzz-corpus/$1"
  local parallel=()
  [ "$per_target" -gt 1 ] && parallel=(-fork="$per_target")
  mkdir -p "$corpus"
  "$build/fuzz/${target}_fuzzer" "${parallel[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$corpus" "$source_dir/fuzz/corpus/$target" \
    >"$artifacts/$target.log" 2>&1
}

# The executions of a finished run, as the last progress line or the final
# statistics give them.
executions() {
  grep -oE '^(#[0-9]+|stat::number_of_executed_units: [0-9]+)' "$artifacts/$1.log" | tail -1 | grep -oE '[0-9]+'
}

echo "fuzz: ${#targets[@]} targets at once, ${seconds}s each, $per_target process(es) each"
pids=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "== $target: $(executions "$target") executions in ${seconds}s"
  else
    failed+=("$target")
    echo "== $target: FAILED"
    tail -40 "$artifacts/$target.log"
  fi
done
echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]} (inputs and logs in $artifacts)" >&2
  exit 1
fi
echo "fuzz: all targets ran ${seconds}s without a failure"
