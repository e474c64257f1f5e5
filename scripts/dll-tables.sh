#!/usr/bin/env bash
# Prints what a host sees of a plug-in DLL: its size, exported names and imported functions.
#   dll-tables.sh [--check [--map <link map>] [--imports <list>] [--budget <bytes>]
#                 [--remove-on-failure]] <dll>
# With --check, also fails unless the DLL is what a lean plug-in must be: it exports exactly
# "_IMessageProc@4"; it imports from Windows system DLLs only, and with --imports only the
# "<dll> <function>" lines of the list; no TLS directory; OS and subsystem versions at most 5.1
# (Windows XP); with --budget at most that many bytes; and, given the link map, no static
# constructor or destructor (nothing would run them: the DLL has no C start-up code) and no
# object of the C++ runtime or a thread library; its flags: DYNAMIC_BASE with a .reloc section,
# NX_COMPAT and NO_SEH, and no section both writable and executable, no writable code and no
# writable resources. --remove-on-failure deletes a DLL that fails.
set -euo pipefail
check=no
map=
import_list=
size_budget=
remove=no
if [ "${1:-}" = --check ]; then
  check=yes
  shift
  while [ $# -gt 1 ]; do
    case $1 in
      --map) map=$2; shift 2 ;;
      --imports) import_list=$2; shift 2 ;;
      --budget) size_budget=$2; shift 2 ;;
      --remove-on-failure) remove=yes; shift ;;
      *) break ;;
    esac
  done
fi
dll=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
# The DLLs every Windows from XP SP3 on has in its system folder.
system_dlls="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
comctl32.dll comdlg32.dll ws2_32.dll wsock32.dll winmm.dll version.dll shlwapi.dll msvcrt.dll
ntdll.dll crypt32.dll wininet.dll imm32.dll"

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
fail() { echo "FAIL: $(basename "$dll"): $*" >&2; status=1; }

if [ -n "$size_budget" ] && [ "$size" -gt "$size_budget" ]; then
  fail "the DLL is $size bytes, over its budget of $size_budget"
fi
[ "$exports" = "_IMessageProc@4" ] || fail "the DLL must export exactly _IMessageProc@4"
allowed=
# DLL names compare without case, as Windows compares them; function names exactly.
[ -z "$import_list" ] || allowed=$(awk '!/^#/ && NF { print tolower($1), $2 }' "$import_list")
while read -r import; do
  [ -n "$import" ] || continue
  if [[ " $(echo $system_dlls) " != *" ${import%% *} "* ]]; then
    fail "imports $import, from a DLL that is not part of Windows"
  elif [ -n "$import_list" ] && ! grep -qxF "$import" <<<"$allowed"; then
    fail "imports $import, which $import_list does not list"
  fi
done <<<"$imports"
tls=$(printf '%s\n' "$dump" | awk '/Thread Storage Directory/ { print $3, $4 }')
[ "$tls" = "00000000 00000000" ] || fail "the DLL has a TLS directory ($tls)"
for version in OSystem Subsystem; do
  major=$(field "Major${version}Version")
  minor=$(field "Minor${version}Version")
  [ $((major * 100 + minor)) -le 501 ] || fail "its $version version is $major.$minor, above 5.1"
done
# IMAGE_DLLCHARACTERISTICS_*: loaded at any address, data not executable, no SEH handlers.
flags=$((16#$(field DllCharacteristics)))
for flag in DYNAMIC_BASE:0x40 NX_COMPAT:0x100 NO_SEH:0x400; do
  (( flags & ${flag#*:} )) || fail "${flag%%:*} is not set"
done
sections=$(LANG=C LC_ALL=C "$objdump" -h "$dll" | awk '
  $1 ~ /^[0-9]+$/ { name = $2; next }
  name != "" { print name, ($0 ~ /READONLY/ ? "readonly" : "writable"), ($0 ~ /CODE/ ? "code" : "data"); name = "" }')
grep -q '^\.reloc ' <<<"$sections" || fail "DYNAMIC_BASE without a .reloc section"
while read -r name access kind; do
  if [ "$access" = writable ] && { [ "$kind" = code ] || [ "$name" = .rsrc ]; }; then
    fail "its section $name ($kind) is writable"
  fi
done <<<"$sections"
if [ -n "$map" ]; then
  constructors=$(grep -E '^ \.(ctors|dtors|init_array|fini_array)(\.[0-9]+)? +0x[0-9a-f]+ +0x[0-9a-f]+ ' \
                 "$map" || true)
  [ -z "$constructors" ] || fail "static constructors or destructors are linked in: $constructors"
  runtime=$(sed -n '1,/^Discarded input sections/p' "$map" \
            | grep -oE '[^ /]*(libstdc\+\+|libsupc\+\+|libgcc_eh|libwinpthread|libpthread)[^ /]*\.a\([^)]*\)' \
            | sort -u || true)
  [ -z "$runtime" ] || fail "C++ runtime or thread library objects are linked in: $(echo $runtime)"
fi
[ $status -eq 0 ] || [ $remove = no ] || rm -f "$dll"
exit $status
