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
# An entry declared without WYC_STDCALL is the C symbol IMessageProc, which the link binds to the
# export _IMessageProc@4 with no more than a warning; the host, which calls it as stdcall, would
# find its stack 4 bytes off after every call.
if [ -n "$map" ] && grep -Eq '^[[:space:]]+0x[0-9a-f]+[[:space:]]+_?IMessageProc$' "$map"; then
  fail "IMessageProc is not stdcall (ld: resolving _IMessageProc@4 by linking to _IMessageProc), so the host's stack would be 4 bytes off after every call: declare it extern \"C\" uint32_t WYC_STDCALL IMessageProc(const RequestHeader* request) (extern \"C\" in C++ only)"
fi
# The C library's formatting functions, by the names the link and the imports give them.
formatting='^(__mingw_|__ms_|_)?v?(s|sn|f)?w?printf$'
formatting_instead="the C library's formatting (snprintf, sprintf, vsnprintf and the rest) brings its locale, heap and locks into a plug-in: use formatText (support/format.h, C++) to format into a buffer, or writeLog (support/log.h) for a log line"
allowed=
unlisted=()
# DLL names compare without case, as Windows compares them; function names exactly.
[ -z "$import_list" ] || allowed=$(awk '!/^#/ && NF { print tolower($1), $2 }' "$import_list")
while read -r import; do
  [ -n "$import" ] || continue
  if [[ " $(echo $system_dlls) " != *" ${import%% *} "* ]]; then
    fail "imports $import, from a DLL that is not part of Windows"
  elif [ -n "$import_list" ] && ! grep -qxF "$import" <<<"$allowed"; then
    unlisted+=("$import")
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
# The source an object of the link map was compiled from: "objects.a(hello.cpp.obj)" is
# hello.cpp.
source_name() {
  local name=${1##*/}
  name=${name##*(}
  name=${name%)}
  echo "${name%.obj}"
}
if [ -n "$map" ]; then
  # Each object the C++ runtime or a thread library brought in, followed through the link
  # map's record of which file's reference to which symbol pulled each archive member in, back
  # to a file of the plug-in's own: "<file>|<symbol>". One line for each, with what to use
  # instead.
  pulled=$(awk '
    function toolchain(file) { return file ~ /\/gcc\/|i686-w64-mingw32\/lib\// }
    function record(reason,   open) {
      if (reason ~ /^\(--whole-archive\)/ || reason == "") return
      open = index(reason, " (")
      by[member] = substr(reason, 1, open - 1)
      symbol[member] = substr(reason, open + 2, length(reason) - open - 2)
    }
    /^Archive member included/ { inside = 1; next }
    inside && /^(Discarded input sections|Allocating common symbols|Memory Configuration)/ { inside = 0 }
    inside && /^[^ \t]/ { member = $1; rest = $0; sub(/^[^ \t]+[ \t]*/, "", rest); record(rest); next }
    inside && /^[ \t]+[^ \t]/ { reason = $0; sub(/^[ \t]+/, "", reason); record(reason); next }
    END {
      for (m in by) {
        if (m !~ /(libstdc\+\+|libsupc\+\+|libgcc_eh|libwinpthread|libpthread)[^\/]*\.a\(/) continue
        runtime++
        at = m
        while ((by[at] in by) && toolchain(by[at])) at = by[at]
        if (!toolchain(by[at])) print by[at] "|" symbol[at]
      }
      # A formatting function of the C library that a file of the plug-in calls.
      for (m in by) if (!toolchain(by[m]) && symbol[m] ~ formatting) print "%" by[m] "|" symbol[m]
      print "#" runtime + 0
    }' formatting="$formatting" "$map" | sort -u)
  runtime_count=$(sed -n 's/^#//p' <<<"$pulled")
  formatting_uses=$(sed -n 's/^%//p' <<<"$pulled")
  pulled=$(grep -v '^%' <<<"$pulled" || true)
  while IFS='|' read -r file symbol; do
    [ -n "$file" ] || continue
    symbol=${symbol#__mingw_}
    fail "$(source_name "$file") calls ${symbol#__ms_}: $formatting_instead"
  done <<<"$formatting_uses"
  if [ "${runtime_count:-0}" -gt 0 ]; then
    fail "it links $runtime_count objects of the C++ runtime or a thread library, which a plug-in does not carry:"
    while IFS='|' read -r file symbol; do
      case $symbol in
        'operator new'* | 'operator delete'*)
          instead="keep the object in a static or a local variable, or a fixed array: nothing in a plug-in allocates with new" ;;
        *basic_string* | *'std::string'* | *__throw_length_error* | *__throw_logic_error* | *__throw_out_of_range* | *__throw_bad_alloc*)
          instead="std::string and the standard containers allocate and throw: use a char array of a fixed size (the host copies the texts it is given)" ;;
        __cxa_guard*)
          instead="a local static with a constructor: give it a constant initialiser (constexpr) or make it a global" ;;
        __cxa_throw* | __cxa_begin_catch* | __gxx_personality* | _Unwind*)
          instead="exceptions: a plug-in is built without them; answer an error with a return value" ;;
        *)
          instead="write it without the C++ runtime: no exceptions, no allocation, no RTTI" ;;
      esac
      echo "  $(source_name "$file") uses $symbol: $instead" >&2
    done < <(grep -v '^#' <<<"$pulled")
  fi
  # A global constructor of the plug-in's own: a function the compiler made for the file
  # (_GLOBAL__sub_I_...), in a section of its own.
  constructors=$(awk '
    /^ \.text\.startup\._GLOBAL__sub_I_/ { found = 1; next }
    found { file = $NF; if (file !~ /\/gcc\/|i686-w64-mingw32\/lib\//) print file; found = 0 }
  ' "$map" | sort -u)
  while read -r file; do
    [ -n "$file" ] || continue
    fail "$(source_name "$file") has a global constructor, a variable outside any function whose initialiser runs code: nothing runs it in a plug-in; give it a constant initialiser (a constexpr constructor) or set it up in RQ_START"
  done <<<"$constructors"
  if [ -z "$constructors" ] && [ "${runtime_count:-0}" -eq 0 ]; then
    ctors=$(grep -E '^ \.(ctors|dtors|init_array|fini_array)(\.[0-9]+)? +0x[0-9a-f]+ +0x[0-9a-f]+ ' \
            "$map" || true)
    [ -z "$ctors" ] || fail "static constructors or destructors are linked in: $ctors"
  fi
fi
# Imports the list leaves out, each named; those that come with the C++ runtime or the C
# library's formatting only counted. A formatting function imported itself is named as such.
if [ "${runtime_count:-0}" -gt 0 ] && [ ${#unlisted[@]} -gt 0 ]; then
  fail "and ${#unlisted[@]} imports that come with the runtime, which $import_list does not list"
elif [ -n "${formatting_uses:-}" ] && [ ${#unlisted[@]} -gt 0 ]; then
  fail "and ${#unlisted[@]} imports that come with the formatting, which $import_list does not list"
else
  for import in "${unlisted[@]}"; do
    if [[ ${import#* } =~ $formatting ]]; then
      fail "imports $import: $formatting_instead"
    else
      fail "imports $import, which $import_list does not list"
    fi
  done
fi
[ $status -eq 0 ] || [ $remove = no ] || rm -f "$dll"
exit $status
