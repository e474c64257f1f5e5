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
