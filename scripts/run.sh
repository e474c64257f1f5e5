#!/usr/bin/env bash
# The main job: builds the release Wyciszak.dll and shows what a host would load.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
cmake --preset windows -S "$root" -B "$build/windows" >/dev/null
cmake --build "$build/windows" -j "$(nproc)" --target Wyciszak

dll="$build/windows/bin/Wyciszak.dll"
echo "built: $dll ($(stat -c %s "$dll") bytes)"
"$root/scripts/dll-tables.sh" "$dll"
