#!/usr/bin/env bash
# Prints what a host sees of a DLL: its size, exported names and imported functions.
#   dll-tables.sh [--check [--map <link map>]] <dll>
# With --check, also fails unless the DLL is what Wyciszak.dll must be: at most 8 KiB; exports
# exactly "_IMessageProc@4"; imports only the functions plugin/wyciszak.imports lists; no TLS
# directory; OS and subsystem versions at most 5.1 (Windows XP); and, given the link map, no
# static constructor or destructor (nothing would run them: the DLL has no C start-up code) and
# no object of the C++ runtime or a thread library.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=no
map=
if [ "${1:-}" = --check ]; then check=yes; shift; fi
if [ "${1:-}" = --map ]; then map=$2; shift 2; fi
dll=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
size_budget=8192

dump=$(LANG=C LC_ALL=C "$objdump" -p "$dll")
size=$(stat -c %s "$dll")
exports=$(printf '%s\n' "$dump" \
  | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
# "<dll> <function>" for each import: the hint/name lines follow their "DLL Name:" line.
imports=$(printf '%s\n' "$dump" | awk '
  /^[[:space:]]*DLL Name: / { dll = $3; next }
  dll != "" && /^[[:space:]]*$/ { dll = ""; next }
  dll != "" && $1 ~ /^[0-9a-f]+$/ && NF == 3 { print tolower(dll), $3 }')
field() { printf '%s\n' "$dump" | awk -v name="$1" '$1 == name { print $2 }'; }

echo "size: $size bytes"
echo "exports: $(echo $exports)"
echo "imports: $(printf '%s\n' "$imports" | sed 's/ /!/' | tr '\n' ' ')"
[ $check = yes ] || exit 0

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

[ "$size" -le $size_budget ] || fail "the DLL is $size bytes, over its budget of $size_budget"
[ "$exports" = "_IMessageProc@4" ] || fail "the DLL must export exactly _IMessageProc@4"
allowed=$(grep -v '^#' "$root/plugin/wyciszak.imports" | tr 'A-Z' 'a-z')
while read -r import; do
  [ -n "$import" ] || continue
  grep -qxF "$import" <<<"$allowed" || fail "imports $import, which plugin/wyciszak.imports does not list"
done <<<"$imports"
tls=$(printf '%s\n' "$dump" | awk '/Thread Storage Directory/ { print $3, $4 }')
[ "$tls" = "00000000 00000000" ] || fail "the DLL has a TLS directory ($tls)"
for version in OSystem Subsystem; do
  major=$(field "Major${version}Version")
  minor=$(field "Minor${version}Version")
  [ $((major * 100 + minor)) -le 501 ] || fail "its $version version is $major.$minor, above 5.1"
done
if [ -n "$map" ]; then
  constructors=$(grep -E '^ \.(ctors|dtors|init_array|fini_array)(\.[0-9]+)? +0x[0-9a-f]+ +0x[0-9a-f]+ ' \
                 "$map" || true)
  [ -z "$constructors" ] || fail "static constructors or destructors are linked in: $constructors"
  runtime=$(sed -n '1,/^Discarded input sections/p' "$map" \
            | grep -oE '[^ /]*(libstdc\+\+|libsupc\+\+|libgcc_eh|libwinpthread|libpthread)[^ /]*\.a\([^)]*\)' \
            | sort -u || true)
  [ -z "$runtime" ] || fail "C++ runtime or thread library objects are linked in: $(echo $runtime)"
fi
exit $status
