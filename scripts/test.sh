#!/usr/bin/env bash
# Builds both targets and runs every test: the Windows build under Wine, the portable code as
# 32-bit Linux under AddressSanitizer and UBSan. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}
jobs=$(nproc)

"$root/scripts/setup.sh" test
for preset in windows linux32 memcheck; do
  echo "== building $preset"
  cmake --preset "$preset" -S "$root" -B "$build/$preset" >/dev/null
  cmake --build "$build/$preset" -j "$jobs"
done

# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh" "$build/windows/wineprefix"

status=0
summary=()
for preset in linux32 memcheck windows; do
  echo "== testing $preset"
  log="$build/$preset/ctest.log"
  retry=()
  # Under parallel load, Wine's own loader now and then dies of a segmentation fault after a
  # test program has ended and passed. A test is run up to three times there; one that fails
  # for real fails every time.
  [ "$preset" = windows ] && retry=(--repeat until-pass:3)
  ctest --test-dir "$build/$preset" -j "$jobs" --output-on-failure "${retry[@]}" 2>&1 \
    | tee "$log" || status=1
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  summary+=("$preset: $(grep -E 'tests passed|tests failed' "$log" | tail -1)")
done
wineserver -k 2>/dev/null || true

echo "== lint"
if "$root/scripts/lint.sh" "$build/linux32" "$build/windows"; then
  summary+=("lint: passed")
else
  summary+=("lint: FAILED")
  status=1
fi

echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
