#!/usr/bin/env bash
# Mutation check of the fuzz targets and the unit tests: plants each known fault, one at a time,
# in a scratch copy of the tree under build/mutate/, builds the fuzz target that should see it
# and the unit tests (32-bit Linux under ASan and UBSan), runs that target from its committed
# seeds for a bounded time and the unit tests once, and reports whether each found the fault
# and which unit tests failed. A row "none" runs the unchanged code and must find nothing. Not
# part of CI; run it by hand after changing a target, a test or the code they cover.
#
# Usage: scripts/mutate.sh [--seconds N] [--jobs N] [--fuzz-from REV] [fault ...]
#   --seconds N      bounded run per fault (default 60)
#   --jobs N         faults built and run at the same time (default: the number of cores)
#   --fuzz-from REV  take fuzz/ (targets and seeds) from the commit REV instead of the working
#                    tree, to measure an earlier form of the targets against the same faults
# The table goes to standard output and to build/mutate/<label>/report.md. Exit status 1
# when a fault was found by neither, the unchanged code had a finding, or a fault did not apply.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
jobs=$(nproc)
fuzz_from=
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --fuzz-from) fuzz_from=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "mutate: unknown option $1" >&2; exit 1 ;;
    *) break ;;
  esac
done

# Each fault: name, target, file, the exact text it replaces (once), the replacement, and what
# the fault is. Texts are literal, not patterns.
names=() targets=() files=() befores=() afters=() whats=()
fault() {
  names+=("$1") targets+=("$2") files+=("$3") befores+=("$4") afters+=("$5") whats+=("$6")
}

fault none message_proc_fuzz "" "" "" \
  "no fault: the unchanged code"
fault mark-nonzero message_proc_fuzz wyciszak/plugin/filter.cpp \
  "getContactInt(row, COL_IGNORE) != 1)" \
  "getContactInt(row, COL_IGNORE) == 0)" \
  "any non-zero ignore mark suppresses (instead of exactly 1)"
fault option-nonzero message_proc_fuzz wyciszak/plugin/filter.cpp \
  "static_cast<int32_t>(getConfigInt(COL_SHOW_NOTICE)) >= 1" \
  "getConfigInt(COL_SHOW_NOTICE) != 0" \
  "the notice is shown for any non-zero option (instead of 1 or more, read as signed)"
fault mark-column message_proc_fuzz wyciszak/plugin/filter.cpp \
  "getContactInt(row, COL_IGNORE)" \
  "getContactInt(row, COL_SHOW_NOTICE)" \
  "the ignore mark is read from the option's column"
fault short-request message_proc_fuzz wyciszak/plugin/msgs.cpp \
  "request->size >= sizeof(Request) ?" \
  "request->size >= sizeof(RequestHeader) ?" \
  "parameters read from requests shorter than 30 bytes"
fault sender-overread message_proc_fuzz wyciszak/plugin/filter.cpp \
  "std::size_t used = copyBounded(notice, room, sender);" \
  "std::memcpy(notice, sender, 32);
  std::size_t used = copyBounded(notice, room, sender);" \
  "the notice copies past the end of the sender"
fault notice-middle message_proc_fuzz wyciszak/plugin/filter.cpp \
  'NOTICE_MIDDLE[] = " cos wysyla!\n";' \
  'NOTICE_MIDDLE[] = " cos wysyla! ";' \
  "the notice has a space where its line feed belongs"
fault notice-swapped message_proc_fuzz wyciszak/plugin/filter.cpp \
  "showNotice(sender, message.body)" \
  "showNotice(message.body, sender)" \
  "the notice quotes the text first and names the sender after it"
fault notice-after-flags message_proc_fuzz wyciszak/plugin/filter.cpp \
  "  if (static_cast<int32_t>(getConfigInt(COL_SHOW_NOTICE)) >= 1) showNotice(sender, message.body);
  message.flags = MESSAGE_SUPPRESSED;" \
  "  message.flags = MESSAGE_SUPPRESSED;
  if (static_cast<int32_t>(getConfigInt(COL_SHOW_NOTICE)) >= 1) showNotice(sender, message.body);" \
  "the flags are written before the option is read and the notice sent"
fault notice-200 message_proc_fuzz wyciszak/plugin/filter.cpp \
  "const std::size_t room = NOTICE_CAPACITY - 1;" \
  "const std::size_t room = NOTICE_CAPACITY;" \
  "the notice is cut to 200 characters, its terminator past the buffer"
fault flags-kept message_proc_fuzz wyciszak/plugin/filter.cpp \
  "message.flags = MESSAGE_SUPPRESSED;" \
  "message.flags |= MESSAGE_SUPPRESSED;" \
  "a suppressed message keeps the host's flag bits beside 64"
fault ident-30017 message_proc_fuzz wyciszak/plugin/msgs.cpp \
  "    {RQ_IDENT_30017, 0, nullptr},
" \
  "" \
  "30017 takes the not-handled path (setStatus) instead of answering 0"
fault item-column message_proc_fuzz wyciszak/plugin/settings.cpp \
  "kIgnoreItem, COL_IGNORE" \
  "kIgnoreItem, COL_SHOW_NOTICE" \
  "the ignore item is bound to the option's column"
fault ext-cut-at-cap ext_param_fuzz wyciszak/support/ext_param.cpp \
  "std::min<std::size_t>(valueLength, cap - 1)" \
  "std::min<std::size_t>(valueLength, cap)" \
  "a value read into a buffer is cut to cap characters, its terminator past the buffer"
fault ext-key-prefix ext_param_fuzz wyciszak/support/ext_param.cpp \
  "if (matched == nameLength && candidate[matched] == '=') return at - text;" \
  "if (matched == nameLength) return at - text;" \
  "a name also finds a longer name that begins with it (the key's = not compared)"
fault ext-fit-exact ext_param_fuzz wyciszak/support/ext_param.cpp \
  "return valueLength <= room;" \
  "return valueLength < room;" \
  "a parameter that fills the buffer to its last byte is refused"
fault ext-not-removed ext_param_fuzz wyciszak/support/ext_param.cpp \
  "nextSeparator(source, length, at + 1)" \
  "nextSeparator(source, length, at)" \
  "writing a present parameter leaves its old occurrence in the text"
fault ext-value-to-end ext_param_fuzz wyciszak/support/ext_param.cpp \
  "return text.substr(start, nextSeparator(text.data(), text.size(), start) - start);" \
  "return text.substr(start);" \
  "the string flavour reads a value past the next separator to the end of the text"
fault ext-kept-cut ext_param_fuzz wyciszak/support/ext_param.cpp \
  "const std::size_t headShown = std::min(head, room);" \
  "const std::size_t headShown = std::min(head, room > 0 ? room - 1 : 0);" \
  "a kept text too long for the buffer is cut one character short of its capacity"
fault ext-name-overread ext_param_fuzz wyciszak/support/ext_param.cpp \
  "std::memcpy(param, name, nameLength);" \
  "std::memcpy(param, name, nameLength + 2);" \
  "writing a parameter reads a byte past the name's terminator"
fault fmt-tie-odd log_fuzz wyciszak/support/format.cpp \
  "(next == '5' && (sticky || odd))" \
  "(next == '5' && (sticky || !odd))" \
  "a tie of a double's digits rounds to odd (instead of to even)"
fault fmt-zeros-short log_fuzz wyciszak/support/format.cpp \
  "return directive.width - length;" \
  "return directive.width - length - 1;" \
  "the 0 flag fills a field to one short of its width"
fault fmt-cut-late log_fuzz wyciszak/support/format.cpp \
  "end_(out + capacity - 1)" \
  "end_(out + capacity)" \
  "a full line is cut one character late, its terminator past the buffer"
fault record-params-swapped message_proc_fuzz wyciszak/protocol/requests.h \
  "  request.param1 = param1;
  request.param2 = param2;" \
  "  request.param1 = param2;
  request.param2 = param1;" \
  "a request's initialiser writes its two parameters into each other's fields"

selected=("$@")
wanted() {
  [ ${#selected[@]} -eq 0 ] && return 0
  local s
  for s in "${selected[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}

label=${fuzz_from:-worktree}
label=${label//\//-}
base=${WYC_BUILD_DIR:-$root/build}/mutate/$label
mkdir -p "$base"

# Replaces the one occurrence of $2 in file $1 by $3; fails unless there is exactly one.
replace_once() {
  local file=$1 from=$2 to=$3 content rest
  content=$(<"$file")
  [[ $content == *"$from"* ]] || return 1
  rest=${content#*"$from"}
  [[ $rest == *"$from"* ]] && return 1
  printf '%s\n' "${content/"$from"/"$to"}" >"$file"
}

# Copies the tree, plants fault $1 (an index), builds its target; leaves "status" in the dir.
prepare() {
  local i=$1 dir=$base/${names[$1]}
  rm -rf "$dir"
  mkdir -p "$dir/src"
  tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$dir/src" -xf -
  if [ -n "$fuzz_from" ]; then
    rm -rf "$dir/src/fuzz"
    git -C "$root" archive "$fuzz_from" fuzz | tar -C "$dir/src" -xf -
  fi
  if [ -n "${files[$i]}" ] &&
     ! replace_once "$dir/src/${files[$i]}" "${befores[$i]}" "${afters[$i]}"; then
    echo "did not apply" >"$dir/status"
    return
  fi
  if cmake --preset fuzz -S "$dir/src" -B "$dir/build" >"$dir/build.log" 2>&1 &&
     cmake --build "$dir/build" --target "${targets[$i]}" -j 2 >>"$dir/build.log" 2>&1; then
    echo built >"$dir/status"
  else
    echo "does not build" >"$dir/status"
  fi
  if cmake --preset linux32 -S "$dir/src" -B "$dir/build-tests" >"$dir/build-tests.log" 2>&1 &&
     cmake --build "$dir/build-tests" --target unit_tests -j 2 >>"$dir/build-tests.log" 2>&1; then
    echo built >"$dir/tests-status"
  else
    echo "does not build" >"$dir/tests-status"
  fi
}

# Runs the unit tests of fault $1 once; leaves "tests-status" and, in "tests-failed", the tests
# that failed (or the one running when the program stopped).
run_tests() {
  local dir=$1 log failed
  [ "$(cat "$dir/tests-status")" = built ] || return 0
  log=$dir/unit_tests.log
  if "$dir/build-tests/bin/unit_tests" >"$log" 2>&1; then
    echo "not found" >"$dir/tests-status"
    : >"$dir/tests-failed"
    return 0
  fi
  echo found >"$dir/tests-status"
  failed=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_/]*\.[A-Za-z0-9_./]*\)\( .*\)*$/\1/p' "$log" |
           sort -u | paste -sd' ')
  if [ -z "$failed" ]; then  # stopped by a sanitizer or a signal: the test then running
    failed="$(sed -n 's/^\[ RUN      \] //p' "$log" | tail -n 1) (stopped)"
  fi
  echo "$failed" >"$dir/tests-failed"
}

# Runs the unit tests and the target of fault $1 from its seeds; leaves "status", "seconds"
# and "runs".
run() {
  local i=$1 dir=$base/${names[$1]} target=${targets[$1]} start end
  run_tests "$dir"
  [ "$(cat "$dir/status")" = built ] || return 0
  rm -rf "$dir/corpus" "$dir/findings"
  mkdir -p "$dir/corpus" "$dir/findings"
  start=$(date +%s.%N)
  if "$dir/build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$dir/findings/" \
       "$dir/corpus" "$dir/src/fuzz/corpus/$target" >"$dir/fuzz.log" 2>&1; then
    echo "not found" >"$dir/status"
  else
    echo found >"$dir/status"
  fi
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f\n", b - a }' >"$dir/seconds"
  sed -n 's/^stat::number_of_executed_units: *//p' "$dir/fuzz.log" >"$dir/runs"
}

indices=()
for i in "${!names[@]}"; do wanted "${names[$i]}" && indices+=("$i"); done
[ ${#indices[@]} -gt 0 ] || { echo "mutate: no such fault: ${selected[*]}" >&2; exit 1; }

echo "== mutate: building ${#indices[@]} scratch copies in $base"
# Runs step $1 for every selected fault, at most $jobs at a time, each in a subshell.
run_jobs() {
  local step=$1 i
  for i in "${indices[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    "$step" "$i" &
  done
  wait
}
run_jobs prepare
echo "== mutate: running each target for ${seconds}s"
run_jobs run

status=0
report=$base/report.md
{
  echo "| fault | target | what it is | result | seconds | executions | unit tests | failed tests |"
  echo "|---|---|---|---|---|---|---|---|"
  for i in "${indices[@]}"; do
    dir=$base/${names[$i]}
    result=$(cat "$dir/status")
    secs=$(cat "$dir/seconds" 2>/dev/null || echo -)
    runs=$(cat "$dir/runs" 2>/dev/null || echo -)
    tests=$(cat "$dir/tests-status" 2>/dev/null || echo -)
    failed=$(cat "$dir/tests-failed" 2>/dev/null || true)
    echo "| ${names[$i]} | ${targets[$i]} | ${whats[$i]} | $result | $secs | ${runs:--} |" \
      "$tests | ${failed:--} |"
    case "${names[$i]}:$result:$tests" in
      none:"not found":"not found") ;;
      none:*) status=1 ;;
      *:found:* | *:*:found) ;;
      *) status=1 ;;
    esac
  done
} >"$report"
cat "$report"
echo "(fuzz/ from ${fuzz_from:-the working tree}; findings and logs in $base/<fault>/)"
exit $status
