#!/usr/bin/env bash
# A request in which the plug-in logs many lines, or one long one, then more of the scenario:
# the run ends with status 0, and the transcript holds each log line whole, once, unmixed.
#   log_lines.sh <emulator> <wyciszak-host.exe> <misbehaving.dll> <mode> <lines> <text length>
# Each text is <text length> letters, digits and spaces, and no two are the same.
set -u
emulator=$1 host=$2 dll=$3 mode=$4 lines=$5 length=$6
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'request 40000 %s\nfrom 1 x after\n' "$mode" >"$dir/scenario.txt"
$emulator "$host" "$dll" "$dir/scenario.txt" >"$dir/out" 2>"$dir/err"
got=$?
tr -d '\r' <"$dir/out" >"$dir/transcript"
failures=$(awk -v lines="$lines" -v length_="$length" '
  /^  log / {
    ++logs
    text = substr($0, 10, length($0) - 10)
    if (substr($0, 1, 9) != "  log 0 \"" || substr($0, length($0)) != "\"" ||
        length(text) != length_ || text !~ /^[a-z0-9 ]+$/) {
      print "log line " logs " is cut or mixed: " substr($0, 1, 60) "... (" length($0) " bytes)"
      exit
    }
    if (text in seen) { print "log line " logs " repeats an earlier one"; exit }
    seen[text] = 1
    next
  }
  $0 == "[2] from 1 x after" { after = 1 }
  END {
    if (logs != lines) print logs " of " lines " log lines"
    if (!after) print "the scenario line after the request did not play"
  }' "$dir/transcript")
if [ "$got" != 0 ] || [ -s "$dir/err" ] || [ -n "$failures" ]; then
  echo "exit status $got, expected 0; $failures"
  head -c 2000 "$dir/err"
  tail -n 3 "$dir/transcript" | cut -c 1-200
  exit 1
fi
