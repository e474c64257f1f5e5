#!/usr/bin/env bash
# Runs a slow test's command unless it passed before on the very same inputs: the contents of
# the files and folders named, the versions of the tools named and the command itself. When
# the command passes, the sum of all of that is kept in the stamp; when it fails, the stamp is
# removed. A build folder without stamps (a cold run) runs everything.
# Usage: scripts/unless-passed.sh <stamp> <input>... -- <command>...
#        scripts/unless-passed.sh --sum <input>...    (prints the inputs' sum alone)
#   an input is a file or a folder (every file below it, by name and content), git:<folder>
#   (the files of the tree there that git tracks or does not ignore, as they are on disk),
#   version:<program> (what <program> --version prints) or env:<name> (a variable's value).
# A run it leaves out prints "unchanged since it last passed" and exits 0.
set -uo pipefail
stamp=$1
shift
inputs=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  inputs+=("$1")
  shift
done
if [ "$stamp" != --sum ]; then
  [ $# -gt 0 ] || {
    echo "usage: unless-passed.sh <stamp> <input>... -- <command>..." >&2
    exit 2
  }
  shift
fi

# One line a file, "<sum>  <name>", sorted by name; a tool's version and the command as text.
describe() {
  local input name
  for input in "${inputs[@]}"; do
    case $input in
      version:*) echo "version of ${input#version:}: $("${input#version:}" --version 2>&1 | head -3)" ;;
      env:*)
        name=${input#env:}
        echo "variable $name=${!name:-}"
        ;;
      git:*)
        (cd "${input#git:}" && git ls-files -co --exclude-standard -z |
          xargs -0 -r sh -c 'for f; do [ -f "$f" ] && printf "%s\0" "$f"; done' sh |
          sort -z | xargs -0 -r sha256sum) ||
          echo "unreadable tree ${input#git:}, so never the same: $(date +%s%N)"
        ;;
      *)
        if [ -d "$input" ]; then
          (cd "$input" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
        elif [ -f "$input" ]; then
          sha256sum "$input"
        else
          echo "missing $input, so never the same: $(date +%s%N)"
        fi
        ;;
    esac
  done
  printf 'command:'
  printf ' %q' "$@"
  echo
}

sum=$(describe "$@" | sha256sum | cut -c1-64)
if [ "$stamp" = --sum ]; then
  echo "$sum"
  exit 0
fi
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ]; then
  echo "unchanged since it last passed: $(printf '%q ' "$@")"
  exit 0
fi
rm -f "$stamp"
"$@"
status=$?
if [ $status -eq 0 ]; then
  mkdir -p "$(dirname "$stamp")"
  echo "$sum" >"$stamp"
fi
exit $status
