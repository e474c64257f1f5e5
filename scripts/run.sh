#!/usr/bin/env bash
# The main job: builds the release Wyciszak.dll, the release archive that holds it and the SDK
# archive for plug-in authors, shows what a host would load, and plays the demo scenario with
# it in the emulated host (under Wine). Needs only CMake, the cross compiler, Wine, Doxygen and
# zip (scripts/setup.sh run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}

"$root/scripts/setup.sh" run
cmake --preset windows -S "$root" -B "$build/windows" >/dev/null
cmake --build "$build/windows" -j "$(nproc)" --target Wyciszak wyciszak-host release_archive \
  sdk_archive

dll="$build/windows/bin/Wyciszak.dll"
echo "built: $dll"
"$root/scripts/dll-tables.sh" "$dll"
version=$(sed -n 's/^#define WYC_VERSION_TEXT "\(.*\)"$/\1/p' "$root/plugin/version.h")
archive="$build/windows/Wyciszak-$version-win32.zip"
echo "release archive: $archive"
echo "sha256: $(sha256sum "$archive" | cut -d' ' -f1)"
sdk="$build/windows/Wyciszak-SDK-$version-win32.zip"
echo "SDK archive: $sdk"
echo "sha256: $(sha256sum "$sdk" | cut -d' ' -f1)"

# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh" "$build/windows/wineprefix"
echo "== examples/demo.txt in the emulated host"
wine "$build/windows/bin/wyciszak-host.exe" "$dll" "$root/examples/demo.txt"
