#!/usr/bin/env bash
# After a ctest run of the Windows tests: runs again, at most twice, each failed test that Wine
# itself crashed after it had passed, and only such a test. Under parallel load Wine now and
# then dies of a segmentation fault on its way out of a process whose program has ended: ctest
# reports SEGFAULT, and the test's output holds Google Test's "[  PASSED  ]" and ends with the
# line every Windows test program writes once its own code has run to its end, its handlers at
# exit included (wyciszak/testing/end_mark_windows.cpp). A program that faults itself never
# writes that line: a fault that Wine turns into an exception status (0xC0000005, say) is no
# signal, and one it cannot even deliver (the stack pointer gone, say) kills the process with
# SIGSEGV before the line. Any other failure is never rerun.
# A test that needed a rerun in the run before too (the record) fails: a crash that keeps coming
# back is a fault of the test's own, whatever it looks like.
# Usage: scripts/wine-reruns.sh <build folder> <log of the run> <its status> <record>
#   Reruns with ctest in the build folder, appending their output to the log, says on standard
#   output each test it reruns, and ends with the line "rerun after Wine crashed: <names>,
#   passed|FAILED" (how the last rerun ended) when it reran any. The record (a file, one test name a line) is rewritten
#   with the tests rerun this time. Exits 0 when every failure of the run was such a crash and
#   passed when run again, and none of them needed a rerun in the run before; 1 otherwise.
set -euo pipefail
dir=$1 log=$2 status=$3 record=$4
jobs=${WYC_JOBS:-$(nproc)}

# The tests ctest lists as failed in its output ($1), one "<status> <name>" line each.
failedTests() {
  sed -n '/^The following tests FAILED:/,/^$/s/^[[:space:]]*[0-9]* - \(.*\) (\([^()]*\))$/\2 \1/p' "$1"
}

# Whether the output of the test named $2 in ctest's LastTest.log ($1) holds Google Test's
# verdict that the run passed and ends with the program's end mark.
ranToItsEnd() {
  awk -v name="$2" -v mark="[ AT END   ] the program ran to its end" '
    /^[0-9]+\/[0-9]+ Test: / {
      line = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", line); mine = line == name; output = 0; next
    }
    mine && /^Output:$/ { getline; output = 1; next }
    mine && output {
      line = $0; sub(/\r$/, "", line)
      ended = sub(/<end of output>$/, "", line)
      sub(/\r$/, "", line)
      if (line ~ /^\[  PASSED  \] /) passed = 1
      if (line != "") last = line
      if (ended) { output = 0; mine = 0; found = passed && last == mark }
    }
    END { exit !found }' "$1"
}

real=0 rerun=() current=$log
for attempt in 2 3; do
  [ "$status" -ne 0 ] || break
  crashed=() listed=0
  while read -r state name; do
    listed=1
    if [ "$state" = SEGFAULT ] && ranToItsEnd "$dir/Testing/Temporary/LastTest.log" "$name"; then
      crashed+=("$name")
    else
      real=1
    fi
  done < <(failedTests "$current")
  [ $listed -eq 1 ] || real=1  # a run that failed without a failed test: ctest's own error
  [ ${#crashed[@]} -gt 0 ] || break
  for name in "${crashed[@]}"; do
    echo "== windows: rerunning $name (attempt $attempt of 3): Wine crashed after it had passed"
  done | tee -a "$log"
  rerun+=("${crashed[@]}")
  pattern=$(printf '%s\n' "${crashed[@]}" | sed 's/[][\.*^$+?(){}|/]/\\&/g' | paste -sd '|')
  status=0
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure -R "^($pattern)\$" >"$log.rerun" 2>&1 ||
    status=1
  cat "$log.rerun" >>"$log"
  current=$log.rerun
done
rerunVerdict=$([ "$status" -eq 0 ] && echo passed || echo FAILED)
[ $real -eq 0 ] || status=1

declare -A before=()
if [ -f "$record" ]; then
  while read -r name; do [ -z "$name" ] || before[$name]=1; done <"$record"
fi
names=()
[ ${#rerun[@]} -eq 0 ] || mapfile -t names < <(printf '%s\n' "${rerun[@]}" | awk '!seen[$0]++')
for name in "${names[@]}"; do
  if [ -n "${before[$name]:-}" ]; then
    echo "== windows: $name needed a rerun in the run before too: taken as its own fault" |
      tee -a "$log"
    status=1
  fi
done
printf '%s\n' "${names[@]}" | sed '/^$/d' >"$record"
if [ ${#names[@]} -gt 0 ]; then
  echo "rerun after Wine crashed: ${names[*]}, $rerunVerdict"
fi
exit "$status"
