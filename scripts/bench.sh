#!/usr/bin/env bash
# Builds the benchmarks (32-bit Linux, release) and runs every benchmark program, printing
# their tables; then the built Wyciszak.dll against the floor under Wine (the windows build).
# Arguments are passed to each Linux program, e.g. --benchmark_filter=getExtParam. The
# formatter's comparison with snprintf runs in interleaved repetitions and prints the ratios
# of their medians.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh" test
cmake --preset bench -S "$root" -B "$build/bench" >/dev/null
cmake --build "$build/bench" -j "$(nproc)"

for program in "$build"/bench/bin/*_bench; do
  echo "== $(basename "$program")"
  case "$(basename "$program")" in
    format_bench)
      "$program" --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true "$@" ;;
    *) "$program" "$@" ;;
  esac
done

cmake --preset windows -S "$root" -B "$build/windows" >/dev/null
cmake --build "$build/windows" -j "$(nproc)" --target message_wine_bench
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh" "$build/windows/wineprefix"
echo "== message_wine_bench (under Wine)"
wine "$build/windows/bin/message_wine_bench.exe"
