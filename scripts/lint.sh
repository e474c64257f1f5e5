#!/usr/bin/env bash
# Checks the project's own C++: formatted as .clang-format says, and named as .clang-tidy says.
# The naming check reads the compile databases of the configured builds (default build/linux32
# and build/windows) and covers the sources built there.
# Usage: scripts/lint.sh [linux32 build folder [windows build folder]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${WYC_BUILD_DIR:-$root/build}/linux32}
windows_build=${2:-$(dirname "$build")/windows}
cd "$root"

mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
status=0
unformatted=()
for file in "${sources[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "lint: not formatted (run clang-format -i on them): ${unformatted[*]}" >&2
  status=1
fi

# Includes point down the layers only: each folder and the folders it may include from.
declare -A below=(
  [protocol]="protocol" [platform]="platform" [support]="protocol platform support"
  [plugin]="protocol platform support plugin" [host]="protocol host"
)
for file in "${sources[@]}"; do
  folder=${file%%/*}
  [ -n "${below[$folder]:-}" ] || continue
  while read -r included; do
    [[ " ${below[$folder]} " == *" ${included%%/*} "* ]] && continue
    echo "lint: $file includes $included, from a layer above it or beside it" >&2
    status=1
  done < <(sed -n 's/^#include "\([^"]*\/[^"]*\)".*/\1/p' "$file")
done

# Naming: the sources of the 32-bit Linux build from its compile database, then the Windows-only
# ones from the Windows build's, parsed with the cross compiler's C++ headers.
in_database() { grep -qF "\"file\": \"$root/$2\"" "$1/compile_commands.json"; }
tidy() {
  local database=$1 log=$2
  shift 2
  [ $# -gt 0 ] || return 0
  if ! run-clang-tidy -quiet -p "$database" "$@" >"$log" 2>&1; then
    grep -E 'warning:|error:' "$log" | sort -u >&2 || cat "$log" >&2
    return 1
  fi
}
[ -f "$build/compile_commands.json" ] || { echo "lint: no compile database in $build" >&2; exit 1; }
linux=() windows=()
for file in "${sources[@]}"; do
  [[ $file == *.cpp ]] || continue
  if in_database "$build" "$file"; then linux+=("$root/$file")
  elif [ -f "$windows_build/compile_commands.json" ] && in_database "$windows_build" "$file"; then
    windows+=("$root/$file")
  fi
done
tidy "$build" "$build/clang-tidy.log" "${linux[@]}" || status=1
mingw_include=$(ls -d /usr/lib/gcc/i686-w64-mingw32/*-posix/include/c++ 2>/dev/null | tail -1)
if [ ${#windows[@]} -gt 0 ] && [ -n "$mingw_include" ]; then
  # clang knows no execution character set but UTF-8; the plug-ins' CP1250 is for the compiler.
  tidy "$windows_build" "$windows_build/clang-tidy.log" -extra-arg=--target=i686-w64-mingw32 \
    -extra-arg=-fexec-charset=UTF-8 \
    -extra-arg=-isystem"$mingw_include" -extra-arg=-isystem"$mingw_include/i686-w64-mingw32" \
    "${windows[@]}" || status=1
fi
[ $status -eq 0 ] &&
  echo "lint: ${#sources[@]} files formatted; $((${#linux[@]} + ${#windows[@]})) sources named as .clang-tidy says"
exit $status
