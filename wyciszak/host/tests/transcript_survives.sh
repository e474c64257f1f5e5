#!/usr/bin/env bash
# Whatever ends the plug-in's process, the transcript holds every line up to that, whole and in
# order, then the report: messages (more than one pipe block of them), then a request in which
# the plug-in logs lines the host has not written out yet and ends the process itself.
#   transcript_survives.sh <emulator> <wyciszak-host.exe> <misbehaving.dll> <mode> <status> <report regex>
set -u
emulator=$1 host=$2 dll=$3 mode=$4 status=$5 report=$6
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
messages=3000
{
  for ((index = 1; index <= messages; ++index)); do echo "from 1 x m$index"; done
  echo "request 40000 $mode"
  echo "tree"
} >"$dir/scenario.txt"
$emulator "$host" "$dll" "$dir/scenario.txt" >"$dir/out" 2>"$dir/err"
got=$?
tr -d '\r' <"$dir/out" >"$dir/transcript"
failures=$(awk -v messages="$messages" -v mode="$mode" -v report="$report" '
  /^\[[0-9]+\] from 1 x m/ {
    ++seen
    if ($0 != "[" seen "] from 1 x m" seen) { print "line " NR ": " $0 " out of order"; exit }
    next
  }
  $0 == "[" messages + 1 "] request 40000 " mode { inRequest = 1; next }
  inRequest && $0 == "  log 0 \"zzz\"" { ++logs; next }
  { last = $0 }
  END {
    if (seen != messages) print seen " of " messages " messages"
    if (mode == 27 && logs != 3000) print logs " of 3000 log lines"
    if (last !~ report) print "the last line is " last
  }' "$dir/transcript")
if [ "$got" != "$status" ] || [ -n "$failures" ]; then
  echo "exit status $got, expected $status; $failures"
  tail -n 3 "$dir/transcript"
  exit 1
fi
