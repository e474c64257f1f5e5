#!/usr/bin/env bash
# The flag part of dll-tables.sh --check catches each fault: a copy of a good DLL with one flag
# cleared, or one section made writable, fails with its own reason; the good DLL passes.
#   dll_flags_test.sh <dll-tables.sh> <good plug-in DLL> <work folder>
set -euo pipefail
check=$1 good=$2 work=$3
rm -rf "$work"
mkdir -p "$work"

# patch <file> dll <mask to clear> | section <name> <mask to set>
patch() {
  perl -e '
    my ($path, $what, @args) = @ARGV;
    open(my $f, "+<:raw", $path) or die "$path: $!";
    local $/; my $b = <$f>;
    my $coff = unpack("V", substr($b, 0x3C, 4)) + 4;
    my $optional = $coff + 20;
    if ($what eq "dll") {
      my $at = $optional + 70;
      substr($b, $at, 2) = pack("v", unpack("v", substr($b, $at, 2)) & ~hex($args[0]));
    } else {
      my $first = $optional + unpack("v", substr($b, $coff + 16, 2));
      for my $i (0 .. unpack("v", substr($b, $coff + 2, 2)) - 1) {
        my $at = $first + 40 * $i;
        next unless unpack("Z8", substr($b, $at, 8)) eq $args[0];
        substr($b, $at + 36, 4) = pack("V", unpack("V", substr($b, $at + 36, 4)) | hex($args[1]));
      }
    }
    seek($f, 0, 0); print $f $b; close($f);' "$@"
}

# case | patch | the failure it must report (empty: it passes)
cases=(
  "as built||"
  "no DYNAMIC_BASE|dll 0x40|DYNAMIC_BASE is not set"
  "no NX_COMPAT|dll 0x100|NX_COMPAT is not set"
  "no NO_SEH|dll 0x400|NO_SEH is not set"
  "writable resources|section .rsrc 0x80000000|its section .rsrc (data) is writable"
  "writable code|section .text 0x80000000|its section .text (code) is writable"
)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name change expected <<<"$entry"
  dll="$work/case.dll"
  cp "$good" "$dll"
  # shellcheck disable=SC2086
  [ -z "$change" ] || patch "$dll" $change
  status=0
  "$check" --check "$dll" >/dev/null 2>"$work/errors" || status=$?
  errors=$(cat "$work/errors")
  if [ -z "$expected" ]; then
    [ $status -eq 0 ] || { echo "FAIL: $name: the check failed: $errors"; failures=$((failures + 1)); }
  elif [ $status -eq 0 ] || [ "$errors" != "FAIL: case.dll: $expected" ]; then
    echo "FAIL: $name: status $status, reported '$errors', not 'FAIL: case.dll: $expected'"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "all ${#cases[@]} cases pass"
exit $((failures > 0))
