#!/usr/bin/env bash
# Instructions that IMessageProc executes per message on each of the filter's paths, host calls
# included, counted by valgrind's callgrind in the benchmarks' release build. The count is the
# same on every run, whatever else the machine does, so two builds can be compared exactly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}/bench

"$root/scripts/setup.sh" test
cmake --preset bench -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target message_instructions >/dev/null

# What IMessageProc executes over n messages.
count() {
  local out=$build/callgrind.$1.$2.out
  valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect=IMessageProc \
    "$build/bin/message_instructions" "$1" "$2" >/dev/null 2>&1
  sed -n 's/^totals: //p' "$out"
  rm -f "$out"
}

echo "instructions per message (IMessageProc and the host calls it makes):"
for path in 0 1 2 3; do
  names=(empty_sender not_ignored ignored_without_notice ignored_with_notice)
  # The difference of two runs leaves out the start request and anything done once.
  per=$(( ($(count $path 2000) - $(count $path 1000)) / 1000 ))
  printf '  %-24s %s\n' "${names[$path]}" "$per"
done
