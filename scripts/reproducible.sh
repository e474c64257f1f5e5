#!/usr/bin/env bash
# Builds the release twice from the same sources, in two different folders, one after the
# other, under different time zones and file-creation masks, and compares the SHA-256 of every
# shipped file (the DLL, the host, each archive and each file inside an archive). Prints the
# sums of both builds; exits 1 when any file differs.
#   scripts/reproducible.sh [jobs]     (default 8)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-8}
work=$(mktemp -d "${TMPDIR:-/tmp}/wyciszak-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The shipped files of one build folder, one "<sha256>  <name>" line each, sorted by name.
shipped_sums() {
  local folder=$1 archive
  (
    cd "$folder"
    sha256sum bin/Wyciszak.dll bin/wyciszak-host.exe
    for archive in *.zip; do
      sha256sum "$archive"
      mkdir -p "$work/unpacked/$folder/$archive"
      (cd "$work/unpacked/$folder/$archive" && cmake -E tar xf "$folder/$archive" \
        && find . -type f | sort | sed 's|^\./||' | xargs -r sha256sum | sed "s|  |  $archive/|")
    done
  ) | sort -k2
}

# build <folder> <time zone> <umask>
build() {
  echo "== release build in $1 (TZ=$2, umask $3)"
  (
    umask "$3"
    export TZ=$2
    cmake --preset windows -S "$root" -B "$1" >/dev/null
    cmake --build "$1" -j "$jobs" --target Wyciszak wyciszak-host release_archive sdk_archive >/dev/null
  )
}

build "$work/first" UTC0 022
shipped_sums "$work/first" >"$work/first.sums"
sleep 2  # the second build's links and packing fall in other seconds
build "$work/second-folder" EST5EDT 002
shipped_sums "$work/second-folder" >"$work/second.sums"

echo "== first build"
cat "$work/first.sums"
echo "== second build"
cat "$work/second.sums"
if diff "$work/first.sums" "$work/second.sums" >"$work/diff"; then
  echo "reproducible: the $(wc -l <"$work/first.sums") shipped files are identical"
else
  echo "NOT reproducible: these files differ between the two builds:" >&2
  grep '^[<>]' "$work/diff" | awk '{ print $3 }' | sort -u >&2
  exit 1
fi
