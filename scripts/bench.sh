#!/usr/bin/env bash
# Builds the benchmarks (32-bit Linux, release) and runs every benchmark program, printing
# their tables. Arguments are passed to each program, e.g. --benchmark_filter=getExtParam.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}/bench

"$root/scripts/setup.sh" test
cmake --preset bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

for program in "$build"/bin/*_bench; do
  echo "== $(basename "$program")"
  "$program" "$@"
done
