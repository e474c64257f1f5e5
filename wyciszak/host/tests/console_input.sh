#!/usr/bin/env bash
# Types lines into the emulated host at a console, as a user would: through a terminal that
# Wine takes as its console, and checks what the plug-in was given.
#   console_input.sh <wyciszak-host.exe> <Wyciszak.dll>
set -euo pipefail
host=$1
dll=$2
work=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$work"' EXIT
mkfifo "$work/keys"
LC_ALL=C.UTF-8 timeout 120 script -qfec "wine '$host' '$dll'" "$work/screen" <"$work/keys" >/dev/null &
session=$!
exec 3>"$work/keys"
# Waits until the host has shown its n-th prompt, for at most a minute.
prompted() {
  for _ in $(seq 600); do
    [ "$(grep -o 'wyciszak>' "$work/screen" 2>/dev/null | wc -l)" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# One line at each prompt, as a person types: keys typed before the prompt would reach the
# terminal before Wine has made it its console, or while it still reads in another mode.
count=0
for line in 'contact ala 1 100' 'ignore ala on' 'notice on' 'message ala ąż€ Zażółć' \
            'message ala кот' 'quit'; do
  count=$((count + 1))
  prompted $count || break
  sleep 0.2
  printf '%s\r' "$line" >&3
done
status=0
wait $session || status=$?
# The screen without the terminal's control sequences and carriage returns.
screen=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/screen" | tr -d '\r')
failures=()
[ $status -eq 0 ] || failures+=("exit status $status, expected 0")
grep -qF '  message from "100", network 1, kind 1: "ąż€ Zażółć"' <<<"$screen" \
  || failures+=("the typed Polish letters and euro sign did not reach the plug-in as typed")
grep -qF "<stdin>:5: text: 'к' (U+043A) is not in Windows-1250" <<<"$screen" \
  || failures+=("a letter that has no Windows-1250 form was not reported")
if [ ${#failures[@]} -gt 0 ]; then
  printf '%s\n' "$screen"
  printf 'console_input: %s\n' "${failures[@]}" >&2
  exit 1
fi
