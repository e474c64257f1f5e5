#!/usr/bin/env bash
# The plug-in's process, which the host starts beside its judge for a scenario from a file,
# never outlives the run, whatever the judge makes of it: a run refused before anything is
# loaded, and one played to its end, leave no process of theirs behind (each names the run's
# scenario on its command line).
#   nothing_left.sh <emulator> <wyciszak-host.exe> <plug-in.dll>
set -u
emulator=$1 host=$2 dll=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'bogus line\n' >"$dir/bad line.txt"
cp "$dll" "$dir/a dll.txt"
printf 'from 1 x hello\n' >"$dir/plays.txt"
cp "$dir/plays.txt" "$dir/expects.txt"
failed=0

# Runs the host with the arguments after the case's name and status, the scenario last; a
# process of the run still there once the host has ended is given the time to go that ending
# takes, then reported.
check() {
  local name=$1 status=$2 scenario=${!#}
  shift 2
  $emulator "$host" "$@" >"$dir/out" 2>"$dir/err"
  local got=$?
  if [ "$got" != "$status" ]; then
    echo "$name: exit status $got, expected $status"
    cat "$dir/err"
    failed=1
  fi
  for _ in $(seq 50); do
    pgrep -f -- "$scenario" >/dev/null || return 0
    sleep 0.1
  done
  echo "$name: a process of the run is left:"
  pgrep -a -f -- "$scenario"
  failed=1
}

check "a scenario with a bad line" 2 "$dll" "$dir/bad line.txt"
check "a scenario that is a DLL" 1 "$dll" "$dir/a dll.txt"
check "an expected transcript that is missing" 1 --expect "$dir/none.expected" "$dll" \
  "$dir/expects.txt"
check "a scenario played to its end" 0 "$dll" "$dir/plays.txt"
exit $failed
