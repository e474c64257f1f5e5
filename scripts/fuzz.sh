#!/usr/bin/env bash
# Builds the libFuzzer targets (32-bit clang, ASan and UBSan) and runs each from its
# committed seeds for a bounded time; any finding fails the run and leaves its input in
# build/fuzz/findings/. Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}/fuzz
seconds=${1:-60}
shift || true

"$root/scripts/setup.sh" test
cmake --preset fuzz -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

mkdir -p "$build/findings"
status=0
summary=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== fuzzing $target for ${seconds}s"
  log="$build/$target.log"
  if "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
       "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
    result=ok
  else
    result=FINDING
    status=1
    tail -40 "$log"
  fi
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  summary+=("$target: $result; ${execs:-?} execs/s; last: $last")
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
exit $status
