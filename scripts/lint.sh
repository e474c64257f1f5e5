#!/usr/bin/env bash
# Checks the project's own C++: formatted as .clang-format says, and named as .clang-tidy says.
# The naming check reads the compile database of a configured build (default build/linux32)
# and covers the sources built there. Usage: scripts/lint.sh [build folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${WYC_BUILD_DIR:-$root/build}/linux32}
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

database="$build/compile_commands.json"
[ -f "$database" ] || { echo "lint: no compile database at $database" >&2; exit 1; }
mapfile -t built < <(for file in "${sources[@]}"; do
  [[ $file == *.cpp ]] && grep -qF "\"file\": \"$root/$file\"" "$database" && echo "$file"
done)
if ! run-clang-tidy -quiet -p "$build" "${built[@]/#/$root/}" >"$build/clang-tidy.log" 2>&1; then
  grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u >&2 || cat "$build/clang-tidy.log" >&2
  status=1
fi
[ $status -eq 0 ] && echo "lint: ${#sources[@]} files formatted; ${#built[@]} sources named as .clang-tidy says"
exit $status
