#!/usr/bin/env bash
# Ctrl+C at the interactive prompt stops the plug-in with request 20002, unloads it and ends
# the host with status 130.
#   interrupt.sh <emulator> <wyciszak-host.exe> <plug-in.dll>
set -u
emulator=$1 host=$2 dll=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/in"
sleep 120 >"$dir/in" &
holder=$!
$emulator "$host" -i "$dll" <"$dir/in" >"$dir/out" 2>"$dir/err" &
pid=$!
for _ in $(seq 600); do
  grep -q "wyciszak> " "$dir/err" 2>/dev/null && break
  sleep 0.05
done
kill -INT "$pid"
wait "$pid"
status=$?
kill "$holder"
ending=$(tr -d '\r' <"$dir/out" | tail -n 4)
expected=$'== stop\nrequest 20002 stop\n  -> 1\nunloaded'
if [ "$status" != 130 ] || [ "$ending" != "$expected" ]; then
  echo "exit status $status, expected 130; the transcript ends:"
  echo "$ending"
  exit 1
fi
