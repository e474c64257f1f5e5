#!/usr/bin/env bash
# Debugs a plug-in built with its debug information through wyciszak-host --gdb, as an author
# would: gdb in batch mode stops at a breakpoint on a line of the plug-in's source, prints a
# parameter and the request, steps into the fault, and the host ends with its status.
#   gdb_session.sh <wyciszak-host.exe> <plug-in.dll> <scenario> <source root> <breakpoint line>
set -euo pipefail
host=$1
dll=$2
scenario=$3
sources=$4
line=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A port no one listens on now.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
status=0
timeout 120 wine "$host" --gdb "$port" "$dll" "$scenario" >"$work/transcript" 2>"$work/errors" &
session=$!
timeout 100 i686-w64-mingw32-gdb -batch -nx \
  -ex 'set breakpoint pending on' -ex 'set tcp connect-timeout 60' \
  -ex "directory $sources" -ex "target remote 127.0.0.1:$port" \
  -ex "break faulting_plugin.cpp:$line" -ex 'continue' \
  -ex 'print request->code' -ex 'bt 1' -ex 'next' -ex 'kill' >"$work/gdb" 2>&1 || true
wait $session || status=$?
failed=0
expect() {  # <file> <fixed text>
  if ! grep -qF -- "$2" "$work/$1"; then
    echo "missing from $1: $2"
    failed=1
  fi
}
expect gdb "Breakpoint 1, IMessageProc@4 (request="
expect gdb "faulting_plugin.cpp:$line"
expect gdb "*gNowhere = 1;  // the fault"
expect gdb "\$1 = 20100"
expect gdb "received signal SIGSEGV"
expect transcript '[3] from 1 x boom'
expect errors "wyciszak-host: the plug-in's process waits under gdbserver for i686-w64-mingw32-gdb -ex 'target remote :$port'"
expect errors "Listening on port $port"
expect errors "wyciszak-host: the plug-in's process ended under gdb before the run did"
if [ "$status" -ne 4 ]; then
  echo "wyciszak-host ended with $status, not 4"
  failed=1
fi
if [ $failed -ne 0 ]; then
  for file in transcript errors gdb; do
    echo "== $file"
    cat "$work/$file"
  done
fi
exit $failed
