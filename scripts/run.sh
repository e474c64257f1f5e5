#!/usr/bin/env bash
# The main job: builds the release Wyciszak.dll, shows what a host would load, and plays the
# demo scenario with it in the emulated host (under Wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh"
cmake --preset windows -S "$root" -B "$build/windows" >/dev/null
cmake --build "$build/windows" -j "$(nproc)" --target Wyciszak wyciszak-host

dll="$build/windows/bin/Wyciszak.dll"
echo "built: $dll ($(stat -c %s "$dll") bytes)"
"$root/scripts/dll-tables.sh" "$dll"

# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh" "$build/windows/wineprefix"
echo "== examples/demo.txt in the emulated host"
wine "$build/windows/bin/wyciszak-host.exe" "$dll" "$root/examples/demo.txt"
