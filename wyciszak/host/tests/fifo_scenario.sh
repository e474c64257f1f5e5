#!/usr/bin/env bash
# A FIFO named as the scenario is read as its writer delivers it: a writer that comes a second
# after the host started, and pauses inside a line, gives the whole scenario; one that holds
# the FIFO open and closes it without writing gives an empty one.
#   fifo_scenario.sh <emulator> <wyciszak-host.exe> <plug-in.dll> <scenario> <expected transcript>
set -u
emulator=$1 host=$2 dll=$3 scenario=$4 expected=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

# run <case> <writer command...>: the host reads the FIFO, the writer starts a second later.
run() {
  local name=$1
  shift
  rm -f "$dir/fifo"
  mkfifo "$dir/fifo"
  (sleep 1 && "$@" >"$dir/fifo") &
  local writer=$!
  $emulator "$host" --timeout 5 "$dll" "$dir/fifo" >"$dir/$name.out" 2>"$dir/$name.err"
  status=$?
  # A host that did not wait leaves its writer blocked in opening the FIFO: a reader frees it.
  for _ in $(seq 50); do
    kill -0 "$writer" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$writer" 2>/dev/null && cat "$dir/fifo" >/dev/null
  wait "$writer"
  # The transcript names the plug-in by its full path; the expected one by its file name.
  tr -d '\r' <"$dir/$name.out" | sed -E 's/^loaded .*[\\/]([^\\/]+)$/loaded \1/' >"$dir/$name.txt"
}
fail() {
  echo "$1: $2"
  [ -s "$dir/$1.err" ] && { echo "standard error:"; cat "$dir/$1.err"; }
  failed=1
}

halves() {
  head -c 300 "$scenario"
  sleep 0.5
  tail -c +301 "$scenario"
}
run late_writer halves
if [ "$status" != 0 ] || [ -s "$dir/late_writer.err" ]; then
  fail late_writer "exit status $status, expected 0 and nothing on standard error"
elif ! diff -u "$expected" "$dir/late_writer.txt"; then
  fail late_writer "the transcript differs from $expected"
fi

run silent_writer sleep 0.5
if [ "$status" != 0 ] || [ -s "$dir/silent_writer.err" ]; then
  fail silent_writer "exit status $status, expected 0 and nothing on standard error"
elif ! grep -qzP '\n== scenario\n== stop\n' "$dir/silent_writer.txt"; then
  fail silent_writer "not an empty scenario:"
  cat "$dir/silent_writer.txt"
fi
exit $failed
