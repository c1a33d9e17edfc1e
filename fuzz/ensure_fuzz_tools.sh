#!/usr/bin/env bash
# Installs what the fuzz targets need and a fresh machine may lack: clang
# with its libFuzzer and sanitizer runtimes.
set -euo pipefail
can_build_fuzzer() {
  command -v clang++ >/dev/null &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
      clang++ -fsanitize=fuzzer,address,undefined -x c++ - -o /dev/null 2>/dev/null
}
need=()
command -v cmake >/dev/null || need+=(cmake)
can_build_fuzzer || need+=(clang)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "The fuzz targets need: ${need[*]} (install them, e.g. with apt-get)" >&2
    exit 1
  fi
fi
can_build_fuzzer || { echo "clang++ cannot link a libFuzzer target" >&2; exit 1; }
