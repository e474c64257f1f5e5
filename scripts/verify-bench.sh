#!/usr/bin/env bash
# The verifier's time per level on Wyciszak.dll, on two cores (taskset -c 0,1): for each level
# the whole run's seconds, the runs of the host it took, and where the time went, the checks
# that took longest; then the cost of one run of the host (an empty scenario), the floor under
# every run of the verifier.
#   scripts/verify-bench.sh [levels...]     (default: 1 2 3 4 5 6 7 8 9 10)
# Uses the Windows build in build/windows (or $WYC_BUILD_DIR/windows), building what it needs;
# WYC_BENCH_DLL=<plug-in.dll> measures another plug-in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}/windows
levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(1 2 3 4 5 6 7 8 9 10)

"$root/scripts/setup.sh" test
cmake --preset windows -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j 6 --target wyciszak-host Wyciszak >/dev/null
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh" "$build/wineprefix"
host=$build/bin/wyciszak-host.exe
dll=${WYC_BENCH_DLL:-$build/bin/Wyciszak.dll}
work=$build/verify-bench
mkdir -p "$work"
cores=(taskset -c 0,1)
command -v taskset >/dev/null || cores=()

now() { date +%s%N; }
since() { awk -v ns="$(($(now) - $1))" 'BEGIN { printf "%.2f", ns / 1e9 }'; }

# One run of the host, the best of five: what each of the verifier's runs costs at least.
: >"$work/empty.txt"
best=
for _ in 1 2 3 4 5; do
  start=$(now)
  "${cores[@]}" wine "$host" "$dll" "$work/empty.txt" >/dev/null 2>&1
  took=$(($(now) - start))
  if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
done
run_cost=$(awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }')

printf '%-6s %9s %6s %9s  %s\n' level seconds runs s/run "slowest checks (seconds)"
for level in "${levels[@]}"; do
  report=$work/level-$level
  rm -rf "$report"
  start=$(now)
  status=0
  "${cores[@]}" wine "$host" --verify --level "$level" --report "$report" "$dll" \
    >"$work/level-$level.txt" 2>"$work/level-$level.err" || status=$?
  seconds=$(since "$start")
  runs=$(sed -n 's/.* checks, \([0-9]*\) runs of the host.*/\1/p' "$work/level-$level.txt")
  slowest=$(sed -n 's/^\[ *[0-9]*\/[0-9]*\] \([a-z-]*\) (level [0-9]*): ok (\([0-9.]*\) s)$/\2 \1/p' \
    "$work/level-$level.txt" | sort -rn | head -3 | awk '{ printf "%s %s, ", $2, $1 }')
  per_run=$(awk -v s="$seconds" -v r="${runs:-0}" 'BEGIN { if (r > 0) printf "%.3f", s / r }')
  printf '%-6s %9s %6s %9s  %s\n' "$level" "$seconds" "${runs:-?}" "$per_run" "${slowest%, }"
  if [ "$status" -ne 0 ]; then
    echo "level $level ended with status $status (findings in $report):" >&2
    grep FOUND "$work/level-$level.txt" >&2 || cat "$work/level-$level.err" >&2
  fi
done
echo "one run of the host with an empty scenario: $run_cost s (taskset: ${cores[*]:-none})"
