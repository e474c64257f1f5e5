#!/usr/bin/env bash
# Builds both targets and runs every test: the Windows build under Wine, the portable code as
# 32-bit Linux under AddressSanitizer and UBSan and under valgrind memcheck; then the lint,
# which also reads the fuzz targets' and benchmarks' compile databases. The memcheck run and the
# lint go on beside the other tests; their output follows. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}
jobs=$(nproc)

# The tests ctest lists as failed in its output ($1), one "<status> <name>" line each.
failedTests() {
  sed -n '/^The following tests FAILED:/,/^$/s/^[[:space:]]*[0-9]* - \(.*\) (\([^()]*\))$/\2 \1/p' "$1"
}

# Whether a test's output in ctest's LastTest.log ($1) shows Google Test's verdict that every
# test of the run passed.
passedInLog() {
  awk -v name="$2" '
    /^[0-9]+\/[0-9]+ Test: / { line = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", line); mine = line == name }
    mine && /^\[  PASSED  \] / { found = 1 }
    END { exit !found }' "$1"
}

# Runs ctest in $1 with the further options given, its output into the file $2 and, when
# $show is set, onto standard output as well.
runCtest() {
  local dir=$1 log=$2
  shift 2
  if [ -n "$show" ]; then
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" 2>&1 | tee "$log"
    return "${PIPESTATUS[0]}"
  fi
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" >"$log" 2>&1
}

# One preset's tests ($1); "<preset>: <ctest's verdict>[; what was rerun]" is appended to the
# file $2; the output is shown as it comes when $3 is "show". Under parallel load Wine itself
# now and then dies of a segmentation fault after a test program has ended and passed: ctest
# reports the test as SEGFAULT (a fault inside the Windows program ends it with an exception
# status, never a signal) and its output holds Google Test's "[  PASSED  ]". In the Windows
# preset such a test, and only such, is run again, at most twice, and said so.
testPreset() {
  local preset=$1 out=$2 show=${3:-} dir="$build/$1" log="$build/$1/ctest.log" status=0 attempt
  runCtest "$dir" "$log" || status=1
  local verdict skipped
  verdict=$(grep -E 'tests passed|tests failed' "$log" | tail -1)
  skipped=$(grep -c '^[[:space:]]*[0-9]* - .* (Skipped)$' "$log" || true)
  [ "$skipped" -eq 0 ] || verdict+=", $skipped skipped"
  local rerun=() real=0
  for attempt in 2 3; do
    if [ $status -eq 0 ] || [ "$preset" != windows ]; then break; fi
    local crashed=() name state
    while read -r state name; do
      if [ "$state" = SEGFAULT ] && passedInLog "$dir/Testing/Temporary/LastTest.log" "$name"; then
        crashed+=("$name")
      else
        real=1
      fi
    done < <(failedTests "$([ $attempt -eq 2 ] && echo "$log" || echo "$log.rerun")")
    [ ${#crashed[@]} -gt 0 ] || break
    local pattern
    pattern=$(printf '%s\n' "${crashed[@]}" | sed 's/[][\.*^$+?(){}|/]/\\&/g' | paste -sd '|')
    for name in "${crashed[@]}"; do
      echo "== $preset: rerunning $name (attempt $attempt of 3): Wine crashed after it had passed"
    done | tee -a "$log"
    rerun+=("${crashed[@]}")
    status=0
    runCtest "$dir" "$log.rerun" -R "^($pattern)\$" || status=1
    cat "$log.rerun" >>"$log"
  done
  if [ ${#rerun[@]} -gt 0 ]; then
    verdict+="; rerun after Wine crashed: $(printf '%s\n' "${rerun[@]}" | awk '!seen[$0]++' | paste -sd ' '), $([ $status -eq 0 ] && echo passed || echo FAILED)"
  fi
  [ $real -eq 0 ] || status=1
  echo "$preset: $verdict" >>"$out"
  return $status
}

"$root/scripts/setup.sh" test
buildPreset() {
  echo "== building $1"
  cmake --preset "$1" -S "$root" -B "$build/$1" >/dev/null
  cmake --build "$build/$1" -j "$jobs"
}

status=0
results=$(mktemp)
trap 'wait; rm -f "$results" "$results".*' EXIT
# memcheck runs the programs under valgrind, in shards, the longest part: it starts first and
# runs beside the rest, as the lint does once every build is configured.
buildPreset memcheck
testPreset memcheck "$results.memcheck" &
memcheck=$!
buildPreset windows
buildPreset linux32
for preset in fuzz bench; do
  cmake --preset "$preset" -S "$root" -B "$build/$preset" >/dev/null
done
"$root/scripts/lint.sh" "$build/linux32" "$build/windows" "$build/fuzz" "$build/bench" \
  >"$results.lint" 2>&1 &
lint=$!

# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh" "$build/windows/wineprefix"
for preset in linux32 windows; do
  echo "== testing $preset"
  testPreset "$preset" "$results" show || status=1
done
wineserver -k 2>/dev/null || true
echo "== testing memcheck"
wait $memcheck || status=1
cat "$build/memcheck/ctest.log"
cat "$results.memcheck" >>"$results"
echo "== lint"
if wait $lint; then
  echo "lint: passed" >>"$results"
else
  echo "lint: FAILED" >>"$results"
  status=1
fi
cat "$results.lint"

echo "== summary"
cat "$results"
exit $status
