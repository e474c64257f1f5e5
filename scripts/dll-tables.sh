#!/usr/bin/env bash
# Prints a DLL's exported names and imported DLLs. With --check, also fails unless it
# exports exactly "_IMessageProc@4" and imports nothing but Windows system DLLs.
set -euo pipefail
check=no
if [ "${1:-}" = --check ]; then check=yes; shift; fi
dll=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}

dump=$(LANG=C LC_ALL=C "$objdump" -p "$dll")
exports=$(printf '%s\n' "$dump" \
  | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p')

echo "exports: $(echo $exports)"
echo "imports: $(echo $imports)"
[ $check = yes ] || exit 0

status=0
if [ "$exports" != "_IMessageProc@4" ]; then
  echo "FAIL: the DLL must export exactly _IMessageProc@4" >&2
  status=1
fi
for dll_name in $imports; do
  case "${dll_name,,}" in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll) ;;
    *) echo "FAIL: imports $dll_name, which a plain Windows does not have" >&2; status=1 ;;
  esac
done
exit $status
