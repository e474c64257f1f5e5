#!/usr/bin/env bash
# scripts/unless-passed.sh: a command runs again exactly when one of its inputs changed since it
# last passed (a file, a folder, a git tree, a tool's version, a variable, the command itself),
# every time while an input is missing, and after it failed; its status is its own.
# Usage: unless_passed_test.sh <unless-passed.sh> <work folder>
set -uo pipefail
unless=$1 work=$2
rm -rf "$work"
mkdir -p "$work/folder" "$work/tree"
cd "$work" || exit 1
echo one >file
echo one >folder/a
printf '#!/bin/sh\necho tool 1\n' >tool
chmod +x tool
git -C tree init -q && echo one >tree/tracked && git -C tree add tracked
export CHOSEN=one
failures=0
# check <what> <ran: yes|no> <status> [<command>...]: one run, with the inputs as they stand.
check() {
  local what=$1 expected=$2 expectedStatus=$3 ran=no status
  shift 3
  [ $# -gt 0 ] || set -- touch ran
  rm -f ran
  "$unless" stamp file folder git:tree version:./tool env:CHOSEN -- "$@" >out 2>&1
  status=$?
  [ -f ran ] && ran=yes
  if [ "$ran" != "$expected" ] || [ "$status" -ne "$expectedStatus" ]; then
    echo "FAILED: $what: ran $ran (expected $expected), status $status (expected $expectedStatus)"
    cat out
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}
check "the first run" yes 0
check "nothing changed" no 0
grep -q "^unchanged since it last passed" out || {
  echo "FAILED: a run left out does not say so"
  failures=$((failures + 1))
}
echo two >file
check "a file changed" yes 0
echo new >folder/b
check "a file added to a folder" yes 0
echo two >tree/tracked
check "a tracked file of the tree changed" yes 0
echo new >tree/untracked
check "a file the tree does not ignore added" yes 0
printf '#!/bin/sh\necho tool 2\n' >tool
check "the tool's version changed" yes 0
CHOSEN=two check "the variable changed" yes 0
CHOSEN=two check "and then nothing" no 0
# A command that fails when the file says so: its status passed on, and the pass before it
# forgotten, so that the inputs of that pass run it again.
fails='touch ran; if [ "$(cat file)" = bad ]; then exit 3; fi'
CHOSEN=two check "another command" yes 0 sh -c "$fails"
echo bad >file
CHOSEN=two check "a command that fails" yes 3 sh -c "$fails"
echo two >file
CHOSEN=two check "the inputs of the pass before the failure" yes 0 sh -c "$fails"
rm folder/a folder/b
rmdir folder
CHOSEN=two check "an input missing" yes 0
CHOSEN=two check "an input still missing" yes 0
[ "$failures" -eq 0 ] || exit 1
echo "all passed"
