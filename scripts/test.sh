#!/usr/bin/env bash
# Builds both targets and runs every test: the Windows build under Wine, the portable code as
# 32-bit Linux under AddressSanitizer and UBSan and under valgrind memcheck; then the lint,
# which also reads the fuzz targets' and benchmarks' compile databases. The memcheck run and the
# lint go on beside the other tests; their output follows. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}
jobs=$(nproc)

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

# The sum of what decides the outcome of a preset's tests ($1): the tree's files, the build's
# configuration and the tools that build and run them. Its build follows from the first two,
# since the build is reproducible; the tests read nothing else. The configuration is the
# cache's settings, without CMake's own entries and the form in which a second configure
# writes the compilers again (their versions count instead).
presetInputs() {
  local settings="$build/$1/passed/configuration"
  mkdir -p "$(dirname "$settings")"
  grep -v -e '^//' -e '^#' -e ':INTERNAL=' -e '^CMAKE_C_COMPILER:' -e '^CMAKE_CXX_COMPILER:' \
    "$build/$1/CMakeCache.txt" | sed 's/^\([^:=]*\):[A-Z]*=/\1=/' >"$settings"
  "$root/scripts/unless-passed.sh" --sum "git:$root" "$settings" version:cmake \
    version:ctest version:gcc version:g++ version:clang++ version:i686-w64-mingw32-gcc-posix \
    version:i686-w64-mingw32-g++-posix version:wine version:valgrind
}

# One preset's tests ($1); "<preset>: <ctest's verdict>[; what was rerun]" is appended to the
# file $2; the output is shown as it comes when $3 is "show". A preset whose tests all passed
# on the very same inputs (presetInputs; the sum kept in <build folder>/passed/all-tests) is not
# tested again, and said so. In the Windows preset a test that Wine itself crashed after it had
# passed, and only such a test, is run again, at most twice, and said so (scripts/wine-reruns.sh,
# whose record of the tests rerun stays in the build folder).
testPreset() {
  local preset=$1 out=$2 show=${3:-} dir="$build/$1" log="$build/$1/ctest.log" status=0
  local sum stamp="$build/$1/passed/all-tests"
  sum=$(presetInputs "$preset")
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ]; then
    echo "unchanged since its tests last all passed: not run again" >"$log"
    [ -z "$show" ] || cat "$log"
    echo "$preset: unchanged since its tests last all passed" >>"$out"
    return 0
  fi
  rm -f "$stamp"
  runCtest "$dir" "$log" || status=1
  local verdict skipped
  verdict=$(grep -E 'tests passed|tests failed' "$log" | tail -1)
  skipped=$(grep -c '^[[:space:]]*[0-9]* - .* (Skipped)$' "$log" || true)
  [ "$skipped" -eq 0 ] || verdict+=", $skipped skipped"
  if [ "$preset" = windows ]; then
    local first=$status
    status=0
    WYC_JOBS=$jobs "$root/scripts/wine-reruns.sh" "$dir" "$log" "$first" "$dir/wine-reruns" \
      >"$log.reruns" || status=1
    grep -v '^rerun after Wine crashed: ' "$log.reruns" || true
    verdict+=$(sed -n 's/^rerun after Wine crashed: /; &/p' "$log.reruns")
  fi
  echo "$preset: $verdict" >>"$out"
  if [ $status -eq 0 ]; then
    mkdir -p "$(dirname "$stamp")"
    echo "$sum" >"$stamp"
  fi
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
