#!/usr/bin/env bash
# The main job: builds the release Wyciszak.dll, the release archive that holds it and the SDK
# archive for plug-in authors, shows what a host would load, writes and prints SHA256SUMS of
# the archives, signs the DLL and the host when a key and a certificate are given
# (scripts/sign.sh: WYC_SIGN_KEY, WYC_SIGN_CERT), and plays the demo scenario with the DLL in
# the emulated host (under Wine). Needs only CMake, the cross compiler, Wine, Doxygen and zip
# (scripts/setup.sh run); signing also osslsigncode.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WYC_BUILD_DIR:-$root/build}
# Signing takes a key and a certificate: both or neither.
if [ "${WYC_SIGN_KEY:+set}" != "${WYC_SIGN_CERT:+set}" ]; then
  echo "run: signing needs both WYC_SIGN_KEY and WYC_SIGN_CERT; only one is set" >&2
  exit 1
fi

"$root/scripts/setup.sh" run
cmake --preset windows -S "$root" -B "$build/windows" >/dev/null
cmake --build "$build/windows" -j "$(nproc)" --target Wyciszak wyciszak-host release_archive \
  sdk_archive

dll="$build/windows/bin/Wyciszak.dll"
echo "built: $dll"
"$root/scripts/dll-tables.sh" "$dll"
version=$(sed -n 's/^#define WYC_VERSION_TEXT "\(.*\)"$/\1/p' "$root/wyciszak/plugin/version.h")
archive="$build/windows/Wyciszak-$version-win32.zip"
echo "release archive: $archive"
echo "SDK archive: $build/windows/Wyciszak-SDK-$version-win32.zip"

# Every archive of this version beside it, by the names a user downloads. The same sources
# give the same sums (scripts/reproducible.sh); a signed copy is another file, with sums of
# its own.
write_sums() {
  (cd "$1" && sha256sum -- *-"$version"-win32.zip >SHA256SUMS && echo "$1/SHA256SUMS:" && cat SHA256SUMS)
}
write_sums "$build/windows"

if [ -n "${WYC_SIGN_KEY:-}" ]; then
  signed="$build/windows/signed"
  rm -rf "$signed"
  "$root/scripts/sign.sh" "$signed" "$dll" "$build/windows/bin/wyciszak-host.exe"
  cmake -DDLL="$signed/Wyciszak.dll" -DVERSION="$version" -DREADME="$build/windows/release/README.txt" \
        -DLICENSE="$root/LICENSE" -DCHANGELOG="$root/CHANGELOG.md" -DSTAGE="$signed/stage" \
        -DARCHIVE="$signed/Wyciszak-$version-win32.zip" -P "$root/release/make_archive.cmake"
  rm -rf "$signed/stage"
  echo "signed release archive: $signed/Wyciszak-$version-win32.zip"
  write_sums "$signed"
else
  echo "unsigned: WYC_SIGN_KEY and WYC_SIGN_CERT are not set, so the DLL and the host are not signed"
fi

# shellcheck source=wine-env.sh
. "$root/scripts/wine-env.sh" "$build/windows/wineprefix"
echo "== examples/demo.txt in the emulated host"
wine "$build/windows/bin/wyciszak-host.exe" "$dll" "$root/examples/demo.txt"
