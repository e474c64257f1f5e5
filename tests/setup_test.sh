#!/usr/bin/env bash
# Runs scripts/setup.sh on a machine made to lack some tools and packages, as a user who is
# not root, and checks what it does: the main job asks only for what it needs, and where
# nothing can be installed the exact install line is printed and the status is 1. Nothing is
# installed: a user who is not root cannot, and sudo is absent or refuses.
# Usage: tests/setup_test.sh <setup.sh>
set -euo pipefail
setup=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# case | argument | commands hidden | packages not installed | sudo | status | output line
# (packages: "i386" means the i386 architecture is not enabled; sudo: "none" absent,
# "refuses" present but refusing; an empty output line means no output)
cases=(
  "main job without the tests' tools|run|valgrind clang++|libbenchmark-dev:i386 libclang-rt-14-dev libc6-dbg:i386 g++-multilib|none|0|"
  "main job without Wine, no sudo|run|wine|wine32:i386|none|1|    apt-get update && apt-get install -y --no-install-recommends wine wine32:i386"
  "main job without the cross compiler, sudo refuses|run|i686-w64-mingw32-g++-posix||refuses|1|    apt-get update && apt-get install -y --no-install-recommends g++-mingw-w64-i686"
  "main job on a machine without i386, no sudo|run||i386 wine32:i386|none|1|    dpkg --add-architecture i386"
  "tests without valgrind and the benchmark library, sudo refuses|test|valgrind|libbenchmark-dev:i386|refuses|1|    apt-get update && apt-get install -y --no-install-recommends valgrind libbenchmark-dev:i386"
  "tests with everything there|test|||none|0|"
)

# Runs a command as a user who is not root.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- "$@"
  else
    "$@"
  fi
}

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r case_name argument hidden missing sudo status line <<<"$entry"
  bin="$work/bin"
  rm -rf "$bin"
  mkdir "$bin"
  programs=()
  declare -A seen=()
  for program in /usr/local/bin/* /usr/bin/*; do
    name=${program##*/}
    case " $hidden sudo dpkg-query dpkg " in *" $name "*) continue ;; esac
    [ -n "${seen[$name]:-}" ] || [ ! -x "$program" ] || { seen[$name]=1; programs+=("$program"); }
  done
  unset seen
  ln -s "${programs[@]}" "$bin/"
  # dpkg-query that reports the case's missing packages as not installed.
  cat >"$bin/dpkg-query" <<EOF
#!/bin/bash
for package in $missing; do
  [ "\${!#}" = "\$package" ] && { echo "dpkg-query: no packages found matching \$package" >&2; exit 1; }
done
exec /usr/bin/dpkg-query "\$@"
EOF
  # dpkg that knows no foreign architecture when i386 is to be missing.
  case " $missing " in
    *" i386 "*) printf '#!/bin/bash\n[ "$1" = --print-foreign-architectures ] && exit 0\nexec /usr/bin/dpkg "$@"\n' >"$bin/dpkg" ;;
    *) ln -s /usr/bin/dpkg "$bin/dpkg" ;;
  esac
  if [ "$sudo" = refuses ]; then
    printf '#!/bin/bash\necho "sudo: a password is required" >&2\nexit 1\n' >"$bin/sudo"
  fi
  chmod -R a+rX "$bin"
  chmod a+x "$bin"/dpkg* "$bin"/sudo 2>/dev/null || true

  set +e
  output=$(as_user /usr/bin/env -i PATH="$bin" HOME=/tmp bash "$setup" "$argument" </dev/null 2>&1)
  actual=$?
  set -e
  problem=""
  if [ "$actual" != "$status" ]; then
    problem="exit status $actual, expected $status"
  elif [ -z "$line" ] && [ -n "$output" ]; then
    problem="printed something, expected nothing"
  elif [ -n "$line" ] && ! grep -qxF -- "$line" <<<"$output"; then
    problem="no line '$line'"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL: $case_name: $problem; it printed:"
    sed 's/^/  | /' <<<"$output"
    failures=$((failures + 1))
  else
    echo "ok: $case_name"
  fi
done
exit $((failures > 0))
