#!/usr/bin/env bash
# Prints the benchmark table, then the in-process micro benchmarks.
# Usage: bench/run_all.sh BUILD-DIR   (a build configured with -DQEVNET_BENCH=ON)
set -euo pipefail
build=${1:?usage: bench/run_all.sh BUILD-DIR}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
form="$source_dir/demo/QEVNET.DAT"
extra=()
[ -f "$form" ] && extra+=(--form "$form")
command -v dialog >/dev/null && extra+=(--dialog "$(command -v dialog)")
command -v valgrind >/dev/null && extra+=(--valgrind "$(command -v valgrind)")
command -v strace >/dev/null && extra+=(--strace "$(command -v strace)")

echo "== qevnet against reference programs (80x25 pty, TERM=xterm-256color, LANG=C.UTF-8)"
"$build/bench/bench_table" --qevnet "$build/qevnet" \
  --ncurses-painter "$build/bench/ncurses_painter" --c-painter "$build/bench/c_painter" \
  --c-door "$build/bench/c_door" --c-lock-run "$build/bench/c_lock_run" \
  --spawn-probe "$build/bench/spawn_probe" \
  --runs "${QEVNET_BENCH_RUNS:-21}" "${extra[@]}"

echo
echo "== renderer bytes and time per terminal profile"
if [ -f "$form" ]; then "$build/bench/paint_bench" "$form"; else "$build/bench/paint_bench"; fi

echo
echo "== in-process micro benchmarks"
"$build/bench/micro_bench" --benchmark_min_time=0.05
