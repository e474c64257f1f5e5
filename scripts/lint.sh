#!/usr/bin/env bash
# Checks the project's own C++: formatted as .clang-format says, includes pointing down the
# layers, and named as .clang-tidy says. The naming check reads the compile databases of the
# configured builds given (default: build/linux32, build/windows, build/fuzz and build/bench,
# those that are configured); each source is checked in the first database that builds it.
# A file that passed is not checked again until it changes, or a project header it includes,
# its compile command, the tool, the tool's configuration or this script does: the passes are
# kept in <build folder>/lint/ beside the first build folder. The files to check run in
# parallel.
# Usage: scripts/lint.sh [build folder ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -gt 0 ]; then
  builds=("$@")
else
  builds=()
  for preset in linux32 windows fuzz bench; do builds+=("${WYC_BUILD_DIR:-$root/build}/$preset"); done
fi
cache=$(dirname "${builds[0]}")/lint
jobs=$(nproc)
mkdir -p "$cache"
cd "$root"

# The sources as they are in the working tree: new ones not yet added too, deleted ones not.
mapfile -t sources < <(
  git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.c' |
    while read -r file; do [ -f "$file" ] && echo "$file"; done | sort -u
)
status=0

# The content of every source, and of what decides a check's outcome besides it.
declare -A hash=()
while read -r sum file; do hash[$file]=$sum; done < <(sha256sum "${sources[@]}")
script_sum=$(sha256sum <"$0" | cut -c1-64)
format_tool=$(
  clang-format --version
  cat .clang-format
  echo "$script_sum"
)
tidy_tool=$(
  clang-tidy --version
  cat .clang-tidy
  echo "$script_sum"
)

# Keys that passed last time, and the keys that pass this time (written at the end).
declare -A passed=()
if [ -f "$cache/passed" ]; then
  while read -r key; do passed[$key]=1; done <"$cache/passed"
fi
passing=()

# Formatting.
format_sum=$(sha256sum <<<"$format_tool" | cut -c1-64)
to_format=()
for file in "${sources[@]}"; do
  key="format $format_sum ${hash[$file]}"
  if [ -n "${passed[$key]:-}" ]; then passing+=("$key"); else to_format+=("$file"); fi
done
declare -A unformatted=()
if [ ${#to_format[@]} -gt 0 ]; then
  while read -r file; do unformatted[$file]=1; done < <(
    printf '%s\0' "${to_format[@]}" | xargs -0 -P "$jobs" -I{} \
      sh -c 'clang-format --dry-run -Werror "$0" >/dev/null 2>&1 || echo "$0"' {}
  )
fi
for file in "${to_format[@]}"; do
  [ -n "${unformatted[$file]:-}" ] || passing+=("format $format_sum ${hash[$file]}")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "lint: not formatted (run clang-format -i on them): ${!unformatted[*]}" >&2
  status=1
fi

# What each source includes of the project: `#include "x"` beside it or from the root.
declare -A known=() includes=()
for file in "${sources[@]}"; do known[$file]=1; done
# The layer of a path under wyciszak/ (its folder there) into $layer, empty for any other path.
layerOf() {
  layer=""
  if [[ $1 == wyciszak/*/* ]]; then
    layer=${1#wyciszak/}
    layer=${layer%%/*}
  fi
}
while IFS=: read -r file included; do
  included=${included#*\"}
  included=${included%%\"*}
  beside=${file%/*}/$included
  if [ -n "${known[$beside]:-}" ]; then
    includes[$file]+=" $beside"
  elif [ -n "${known[$included]:-}" ]; then
    includes[$file]+=" $included"
  fi
  # Within the host the folders follow its processes: the judge reads what the plug-in's
  # process publishes (child/observed_state.h) and nothing else of it, the plug-in's process
  # knows nothing of its judge, and what both use (the PE reading, the system's words, the
  # verdict, texts, the messenger) uses neither.
  if [[ $file == wyciszak/host/*/* && $included == wyciszak/host/*/* ]]; then
    from=${file#wyciszak/host/}
    to=${included#wyciszak/host/}
    case ${from%%/*} in
      judge) refused="child cli" ;;
      child) refused="judge cli" ;;
      pe | system | verdict | text | messenger | scenario) refused="judge child cli" ;;
      *) refused="" ;;
    esac
    if [[ " $refused " == *" ${to%%/*} "* && $to != child/observed_state.h ]]; then
      echo "lint: $file includes $included, from the folder of another of the host's runs" >&2
      status=1
    fi
  fi
  # Includes point down the layers only: each folder and the folders it may include from.
  layerOf "$file"
  case $layer in
    protocol) allowed="protocol" ;;
    platform) allowed="platform" ;;
    support) allowed="protocol platform support" ;;
    plugin) allowed="protocol platform support plugin" ;;
    host) allowed="protocol host" ;;
    *) continue ;;
  esac
  layerOf "$included"
  [ -n "$layer" ] || continue
  [[ " $allowed " == *" $layer "* ]] && continue
  echo "lint: $file includes $included, from a layer above it or beside it" >&2
  status=1
done < <(grep -H '^#include "' "${sources[@]}")

# The project files a source reads, itself included, each once: "file hash" lines into $reads.
closureOf() {
  local file=$1 next
  [ -z "${seen[$file]:-}" ] || return 0
  seen[$file]=1
  reads+="$file ${hash[$file]} "
  for next in ${includes[$file]:-}; do closureOf "$next"; done
}

# The naming check's options in each configured build: the Windows build's sources are parsed
# with the cross compiler's C++ headers.
mingw_include=$(ls -d /usr/lib/gcc/i686-w64-mingw32/*-posix/include/c++ 2>/dev/null | tail -1)
configured=()
declare -A options=() tidy_database=()
for build in "${builds[@]}"; do
  [ -f "$build/compile_commands.json" ] || continue
  if grep -q 'w64-mingw32' "$build/compile_commands.json"; then
    [ -n "$mingw_include" ] || continue
    # clang knows no execution character set but UTF-8; the plug-ins' CP1250 is for gcc.
    options[$build]="--extra-arg=--target=i686-w64-mingw32 --extra-arg=-fexec-charset=UTF-8"
    options[$build]+=" --extra-arg=-isystem$mingw_include"
    options[$build]+=" --extra-arg=-isystem$mingw_include/i686-w64-mingw32"
    # Nor gcc's -fno-allocation-dce (the plug-ins'), which it refuses: its database is read
    # with that taken out.
    tidy_database[$build]="$cache/$(basename "$build")-database"
    mkdir -p "${tidy_database[$build]}"
    sed 's/ -fno-allocation-dce//g' "$build/compile_commands.json" \
      >"${tidy_database[$build]}/compile_commands.json"
  fi
  configured+=("$build" "$(sha256sum <<<"$tidy_tool ${options[$build]:-}" | cut -c1-64)")
done

# Each source in the first database that compiles it, with its key: the tool and its options,
# its compile commands (with the response files they name) and the content of what it reads.
declare -A database=() key=()
while IFS=$'\t' read -r build file sum; do
  database[$file]=$build key[$file]="tidy $sum"
done < <(
  for file in "${sources[@]}"; do
    [[ $file == *.h ]] && continue
    declare -A seen=()
    reads=""
    closureOf "$file"
    unset seen
    printf '%s\t%s\n' "$file" "$reads"
  done | python3 -c '
import hashlib, json, os, shlex, sys
root, builds = sys.argv[1] + "/", sys.argv[2:]
reads = dict(line.rstrip("\n").split("\t", 1) for line in sys.stdin)
placed = {}
for build, tool in zip(builds[::2], builds[1::2]):
    commands = {}
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))[len(root):]
        if path not in reads or path in placed:
            continue
        words = entry.get("arguments") or shlex.split(entry["command"])
        text = [" ".join(words)]
        for word in words:  # the response files CMake writes the include folders into
            if word.startswith("@"):
                try:
                    text.append(open(os.path.join(entry["directory"], word[1:])).read())
                except OSError:
                    text.append(word)
        commands.setdefault(path, []).append("\n".join(text))
    for path, texts in commands.items():
        placed[path] = build
        text = "\n".join([tool, reads[path]] + texts)
        print(build + "\t" + path + "\t" + hashlib.sha256(text.encode()).hexdigest())
' "$root" "${configured[@]}"
)

named=0 checked=0 findings=""
for file in "${sources[@]}"; do
  [[ $file == *.h || -n "${database[$file]:-}" ]] && continue
  echo "lint: $file is in none of the compile databases read, so its names go unchecked" >&2
  status=1
done
for ((b = 0; b < ${#configured[@]}; b += 2)); do
  build=${configured[$b]}
  read -r -a extra <<<"${options[$build]:-}"
  to_name=() keys=()
  for file in "${!database[@]}"; do
    [ "${database[$file]}" = "$build" ] || continue
    named=$((named + 1))
    if [ -n "${passed[${key[$file]}]:-}" ]; then
      passing+=("${key[$file]}")
    else
      to_name+=("$root/$file") keys+=("${key[$file]}")
    fi
  done
  [ ${#to_name[@]} -gt 0 ] || continue
  logs="$build/clang-tidy"
  rm -rf "$logs" && mkdir -p "$logs"
  # Prints each source that passes; what the others found is left in $logs.
  mapfile -t ok < <(
    printf '%s\0' "${to_name[@]}" | xargs -0 -P "$jobs" -I{} sh -c '
      database=$0 logs=$1 file=$2
      shift 2
      clang-tidy --quiet -p "$database" "$@" "$file" >"$logs/$(echo "$file" | tr / _).log" 2>&1 &&
        echo "$file"' "${tidy_database[$build]:-$build}" "$logs" {} "${extra[@]}"
  )
  checked=$((checked + ${#to_name[@]}))
  declare -A good=()
  for file in "${ok[@]}"; do good[$file]=1; done
  for i in "${!to_name[@]}"; do
    if [ -n "${good[${to_name[$i]}]:-}" ]; then
      passing+=("${keys[$i]}")
    else
      log="$logs/$(echo "${to_name[$i]}" | tr / _).log"
      findings+=$(grep -hE 'warning:|error:' "$log" || cat "$log")$'\n'
      status=1
    fi
  done
  unset good
done

# A header's finding shows once, whichever sources include it.
[ -z "$findings" ] || sort -u <<<"${findings%$'\n'}" >&2
printf '%s\n' "${passing[@]}" >"$cache/passed.new" && mv "$cache/passed.new" "$cache/passed"
[ $status -eq 0 ] &&
  echo "lint: ${#sources[@]} files formatted; $named sources named as .clang-tidy says" \
    "(checked this time: ${#to_format[@]} and $checked)"
exit $status
