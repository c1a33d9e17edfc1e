#!/usr/bin/env bash
# Installs what the benchmarks need and a fresh machine may lack. The
# benchmarks still run without the optional tools; their rows then say so.
set -uo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v python3 >/dev/null || need+=(python3)
command -v valgrind >/dev/null || need+=(valgrind)
command -v dialog >/dev/null || need+=(dialog)
command -v strace >/dev/null || need+=(strace)
[ -f /usr/include/ncurses.h ] || need+=(libncurses-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" = 0 ]; then
  echo "bench: installing ${need[*]}" >&2
  if ! { apt-get update -qq && apt-get install -y -qq "${need[@]}"; } >/dev/null; then
    echo "bench: could not install ${need[*]}; the rows that need them are skipped" >&2
  fi
else
  echo "bench: not root, cannot install ${need[*]}; the rows that need them are skipped" >&2
fi
# cmake and the compiler-side pieces are not optional.
command -v cmake >/dev/null && [ -f /usr/include/ncurses.h ] || {
  echo "bench: cmake and libncurses-dev are required" >&2
  exit 1
}
exit 0
