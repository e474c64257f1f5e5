#!/usr/bin/env bash
# A FIFO named as the scenario is read as its writer delivers it: a writer that comes only once
# the host holds the FIFO open, and pauses inside a line until the host has taken all it wrote,
# gives the whole scenario; one that opens the FIFO and closes it without writing gives an empty
# one. The writer waits on these conditions, not for a while (but for the one time the host
# itself needs, below).
#   fifo_scenario.sh <emulator> <wyciszak-host.exe> <plug-in.dll> <scenario> <expected transcript>
set -u
emulator=$1 host=$2 dll=$3 scenario=$4 expected=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0

# write_fifo <host's process id> <fifo> halves <file> | silent: opens the FIFO once the host's
# process holds it open (a reader that opens a FIFO after its writer has come and gone would
# never see its end), and writes the file in two parts, the second once the reader has taken
# the first, or nothing. Gives up, with status 1, after 20 s, and the host with it.
write_fifo() {
  python3 - "$@" <<'PYTHON'
import errno, fcntl, os, struct, sys, termios, time
host, path, mode = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
deadline = time.monotonic() + 20
def waiting(what):
    if time.monotonic() > deadline:
        sys.exit("writer: " + what + " within 20 s")
    time.sleep(0.01)
def held():
    try:
        links = os.listdir("/proc/" + host + "/fd")
    except OSError:
        return False
    for link in links:
        try:
            if os.readlink("/proc/" + host + "/fd/" + link) == path:
                return True
        except OSError:
            pass
    return False
while not held():
    waiting("the host did not open the FIFO")
# It holds it: an open that does not wait succeeds.
fifo = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
os.set_blocking(fifo, True)
if mode == "halves":
    data = open(sys.argv[4], "rb").read()
    os.write(fifo, data[:300])
    # Bytes still in the FIFO, which the reader has not taken.
    while struct.unpack("i", fcntl.ioctl(fifo, termios.FIONREAD, b"\0" * 4))[0] > 0:
        waiting("the reader did not take the first part")
    os.write(fifo, data[300:])
else:
    # Under Wine a read finds no writer at once both before a writer came and after it left;
    # the host tells a writer that left by a read that waited for it (50 ms). This writer
    # stays that long, ten times over, from when the host holds the FIFO.
    time.sleep(0.5)
os.close(fifo)
PYTHON
}

# run <case> <write_fifo arguments after the FIFO...>: the host reads the FIFO, the writer comes
# once it holds it.
run() {
  local name=$1
  shift
  rm -f "$dir/fifo"
  mkfifo "$dir/fifo"
  $emulator "$host" --timeout 5 "$dll" "$dir/fifo" >"$dir/$name.out" 2>"$dir/$name.err" &
  local reader=$!
  write_fifo "$reader" "$dir/fifo" "$@" 2>"$dir/$name.writer"
  local wrote=$?
  [ "$wrote" = 0 ] || kill "$reader"
  wait "$reader"
  status=$?
  [ "$wrote" = 0 ] || cat "$dir/$name.writer" >>"$dir/$name.err"
  # The transcript names the plug-in by its full path; the expected one by its file name.
  tr -d '\r' <"$dir/$name.out" | sed -E 's/^loaded .*[\\/]([^\\/]+)$/loaded \1/' >"$dir/$name.txt"
}
fail() {
  echo "$1: $2"
  [ -s "$dir/$1.err" ] && { echo "standard error:"; cat "$dir/$1.err"; }
  failed=1
}

run late_writer halves "$scenario"
if [ "$status" != 0 ] || [ -s "$dir/late_writer.err" ]; then
  fail late_writer "exit status $status, expected 0 and nothing on standard error"
elif ! diff -u "$expected" "$dir/late_writer.txt"; then
  fail late_writer "the transcript differs from $expected"
fi

run silent_writer silent
if [ "$status" != 0 ] || [ -s "$dir/silent_writer.err" ]; then
  fail silent_writer "exit status $status, expected 0 and nothing on standard error"
elif ! grep -qzP '\n== scenario\n== stop\n' "$dir/silent_writer.txt"; then
  fail silent_writer "not an empty scenario:"
  cat "$dir/silent_writer.txt"
fi
exit $failed
