#!/usr/bin/env bash
# scripts/wine-reruns.sh against planted tests in a small CTest project of their own: a program
# that sets its stack pointer to 0 after Google Test's PASSED (under Wine), stand-ins for Wine's
# own crash after a program's end (a shell that dies of SIGSEGV after the end mark), a crash
# before the end mark and a plain failure. Only Wine's crash is rerun; one that keeps coming, or
# that the run before needed a rerun for too, fails.
# Usage: wine_reruns_test.sh <wine-reruns.sh> <wine> <stack_pointer_zero.exe> <work folder>
set -uo pipefail
reruns=$1 wine=$2 planted=$3 work=$4
rm -rf "$work"
mkdir -p "$work/project"
cat >"$work/standin.sh" <<'SCRIPT'
# $1: once (crashes the first time only, $2 its counter file), always, before (the end mark).
echo "[  PASSED  ] 1 test."
[ "$1" = before ] && kill -SEGV $$
echo "[ AT END   ] the program ran to its end"
if [ "$1" = once ] && [ -f "$2" ]; then exit 0; fi
[ "$1" = once ] && touch "$2"
kill -SEGV $$
SCRIPT
cat >"$work/project/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.25)
project(reruns NONE)
enable_testing()
add_test(NAME Planted.StackPointerZero COMMAND $wine $planted)
add_test(NAME Wine.CrashOnTheWayOut COMMAND bash $work/standin.sh once $work/crashed)
add_test(NAME Wine.CrashEveryTime COMMAND bash $work/standin.sh always)
add_test(NAME Planted.CrashBeforeTheEnd COMMAND bash $work/standin.sh before)
add_test(NAME Planted.Fails COMMAND bash -c "echo '[  FAILED  ] 1 test.'; exit 1")
add_test(NAME Planted.Passes COMMAND bash -c "echo '[  PASSED  ] 1 test.'")
PROJECT
cmake -S "$work/project" -B "$work/build" >/dev/null || exit 1

failures=0
# run <what> <tests (a regular expression)> <its status> <words its output must hold>...:
# one ctest run of the tests, then the reruns with the record as the runs before left it.
run() {
  local what=$1 tests=$2 expected=$3 status=0
  shift 3
  ctest --test-dir "$work/build" --output-on-failure -R "$tests" >"$work/ctest.log" 2>&1 || status=1
  WYC_JOBS=2 "$reruns" "$work/build" "$work/ctest.log" "$status" "$work/record" >"$work/out" 2>&1
  status=$?
  local problem=""
  [ "$status" -eq "$expected" ] || problem="status $status, not $expected"
  for words in "$@"; do
    if [ "${words:0:1}" = "!" ]; then
      ! grep -qF -- "${words:1}" "$work/out" || problem+="; says \"${words:1}\""
    else
      grep -qF -- "$words" "$work/out" || problem+="; does not say \"$words\""
    fi
  done
  if [ -n "$problem" ]; then
    echo "FAILED: $what: $problem; its output:"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

run "a run that passed" '^Planted\.Passes$' 0 '!rerun'
run "the stack pointer set to 0 after PASSED" '^Planted\.StackPointerZero$' 1 '!rerunning'
run "a SIGSEGV before the end mark" '^Planted\.CrashBeforeTheEnd$' 1 '!rerunning'
run "a plain failure" '^Planted\.Fails$' 1 '!rerunning'
run "Wine's crash after the end, once" '^(Wine\.CrashOnTheWayOut|Planted\.Passes)$' 0 \
  "rerunning Wine.CrashOnTheWayOut (attempt 2 of 3)" \
  "rerun after Wine crashed: Wine.CrashOnTheWayOut, passed"
rm -f "$work/crashed"
run "the same crash in the next run" '^Wine\.CrashOnTheWayOut$' 1 \
  "Wine.CrashOnTheWayOut needed a rerun in the run before too"
rm -f "$work/crashed" "$work/record"
run "Wine's crash beside a real failure" '^(Wine\.CrashOnTheWayOut|Planted\.Fails)$' 1 \
  "rerun after Wine crashed: Wine.CrashOnTheWayOut, passed"
rm -f "$work/record"
run "Wine's crash every time" '^Wine\.CrashEveryTime$' 1 "(attempt 3 of 3)" \
  "rerun after Wine crashed: Wine.CrashEveryTime, FAILED"
[ "$failures" -eq 0 ] || exit 1
echo "all passed"
