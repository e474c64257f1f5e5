#!/usr/bin/env bash
# The emulated host's speed: plays scenarios of 10 k, 100 k and 1 M lines with Wyciszak.dll and
# prints, into a file and into a pipe, the host's time against a floor that reads the scenario
# once with fgets and writes the same transcript with fputs in binary mode
# (host/bench/host_floor.cpp), and the host's peak memory; then the start and stop of a run of a
# one-line scenario against a floor that starts a trivial child as its debugger and answers its
# events (host_floor --debugger).
#   scripts/host-bench.sh [sizes...]     (default: 10000 100000 1000000)
# Uses the Windows build in build/windows (or $WYC_BUILD_DIR/windows), building what it needs;
# WYC_BENCH_HOST=<wyciszak-host.exe> measures another host with the same plug-in and floor.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}/windows
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)

"$root/scripts/setup.sh" test
cmake --preset windows -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j 8 --target wyciszak-host Wyciszak host_floor >/dev/null
# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh" "$build/wineprefix"
host=${WYC_BENCH_HOST:-$build/bin/wyciszak-host.exe}  # another host to compare, when given
dll=$build/bin/Wyciszak.dll
floor=$build/bin/host_floor.exe
work=$build/host-bench
mkdir -p "$work"

# Seconds a command takes, the best of three.
seconds() {
  local best=
  for _ in 1 2 3; do
    local start end took
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    took=$((end - start))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}
to_file() { "$@" >"$work/out.txt"; }
to_pipe() { "$@" | cat >/dev/null; }

printf '%-8s %-5s %9s %9s %7s %9s\n' lines into host_s floor_s ratio peak_kb
for size in "${sizes[@]}"; do
  scenario=$work/scenario-$size.txt
  if [ ! -f "$scenario" ]; then
    {
      echo "contact jan 1 jan"
      echo "contact ewa 1 ewa"
      echo "ignore jan on"
      echo "notice on"
      for ((line = 4; line < size; line += 2)); do
        echo "message jan line $line from jan"
        echo "message ewa line $line from ewa"
      done
    } >"$scenario"
  fi
  wine "$host" "$dll" "$scenario" >"$work/transcript-$size.txt"
  peak=$( { /usr/bin/time -f %M wine "$host" "$dll" "$scenario" >/dev/null; } 2>&1 | tail -1)
  for into in file pipe; do
    host_s=$(seconds "to_$into" wine "$host" "$dll" "$scenario")
    floor_s=$(seconds "to_$into" wine "$floor" "$scenario" "$work/transcript-$size.txt")
    printf '%-8s %-5s %9.3f %9.3f %7.2f %9s\n' "$size" "$into" "$host_s" "$floor_s" \
      "$(awk -v h="$host_s" -v f="$floor_s" 'BEGIN { print h / f }')" "$peak"
  done
done

# Start and stop: ten runs of a one-line scenario, against ten of the debugger's floor.
one=$work/scenario-one.txt
echo "from 1 x hello" >"$one"
ten_host() { for _ in 1 2 3 4 5 6 7 8 9 10; do wine "$host" "$dll" "$one" >/dev/null; done; }
ten_floor() { for _ in 1 2 3 4 5 6 7 8 9 10; do wine "$floor" --debugger; done; }
host_s=$(seconds ten_host)
floor_s=$(seconds ten_floor)
printf '%-8s %-5s %9.3f %9.3f %7.2f\n' start x10 "$host_s" "$floor_s" \
  "$(awk -v h="$host_s" -v f="$floor_s" 'BEGIN { print h / f }')"
