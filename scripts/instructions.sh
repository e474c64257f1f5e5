#!/usr/bin/env bash
# Instructions executed per message on each of the filter's paths, host calls included,
# counted by valgrind's callgrind in the benchmarks' release build: IMessageProc, and the floor
# (bench/message_floor.h) that makes the same decisions and host calls in one plain function,
# both in one driver over the same message and texts. The count is the same on every run,
# whatever else the machine does, so two builds can be compared exactly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}/bench

"$root/scripts/setup.sh" test
cmake --preset bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target message_instructions >/dev/null

# What the side's entry executes over n messages on a path.
count() {
  local side=$1 path=$2 n=$3 entry=IMessageProc
  [ "$side" = floor ] && entry=floorMessageProc
  local out=$build/callgrind.$side.$path.$n.out
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$entry" \
    "$build/bin/message_instructions" "$side" "$path" "$n" >/dev/null 2>&1
  sed -n 's/^totals: //p' "$out"
  rm -f "$out"
}

# Per message: the difference of two runs leaves out the start request and anything done once.
per_message() { echo $((($(count "$1" "$2" 2000) - $(count "$1" "$2" 1000)) / 1000)); }

names=(empty_sender not_ignored ignored_without_notice ignored_with_notice)
echo "instructions per message (the entry and the host calls it makes):"
printf '  %-24s %8s %8s %8s\n' path plug-in floor ratio
for path in 0 1 2 3; do
  plugin=$(per_message plugin $path)
  floor=$(per_message floor $path)
  ratio=$(awk -v p="$plugin" -v f="$floor" 'BEGIN { printf "%.2f", p / f }')
  printf '  %-24s %8s %8s %8s\n' "${names[$path]}" "$plugin" "$floor" "$ratio"
done
