#!/usr/bin/env bash
# The system's own DLLs named as the plug-in: each run ends, with status 1 and the line that
# says it lacks the export, or with a fault's status and its report. A run that hangs is
# ended by the test's time limit, the DLL it was on named last in the output.
#   system_dlls.sh <emulator> <wyciszak-host.exe> <the system's DLL folder, as Windows names it> <dll>...
set -u
emulator=$1 host=$2 folder=$3
shift 3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
echo "from 1 x hello" >"$dir/scenario.txt"
failed=0
for name in "$@"; do
  echo "$name"
  $emulator "$host" --timeout 2 "$folder/$name" "$dir/scenario.txt" >"$dir/out" 2>"$dir/err"
  got=$?
  error=$(tr -d '\r' <"$dir/err")
  case $got in
    1) [[ $error =~ ^wyciszak-host:\ [^$'\n']*does\ not\ export\ _IMessageProc@4$ ]] ;;
    4 | 5 | 6 | 7 | 8 | 9 | 10) [[ $error =~ ^wyciszak-host:\ plug-in\ (fault|leak):\ [^$'\n']+$ ]] ;;
    *) false ;;
  esac || {
    echo "  exit status $got; standard error:"
    head -c 1000 "$dir/err"
    failed=1
  }
done
exit $failed
