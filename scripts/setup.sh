#!/usr/bin/env bash
# Installs what a command needs and the machine lacks, from Debian's packages. Prints what it
# installs; installs nothing when all is there. Where it cannot install (not root, and sudo
# absent or refusing), or installing fails, it prints the exact lines to run as root and
# exits 1.
#   scripts/setup.sh run    the main job, scripts/run.sh: CMake, the cross compiler, Wine
#   scripts/setup.sh test   everything: also the tests, the benchmarks and the fuzz targets
set -euo pipefail
need=${1:-test}

# <command or :package>=<Debian package>, for the main job and then for the rest. Configuring
# the project at all needs make and the GoogleTest sources; the SDK archive (which run.sh
# builds) the reference generator and zip.
run_needs=(cmake=cmake make=make i686-w64-mingw32-g++-posix=g++-mingw-w64-i686 wine=wine
           doxygen=doxygen zip=zip
           :wine32:i386=wine32:i386 :googletest=googletest)
test_needs=(g++=g++ :g++-multilib=g++-multilib valgrind=valgrind :libc6-dbg:i386=libc6-dbg:i386
            clang++=clang :libclang-rt-14-dev=libclang-rt-14-dev
            :libbenchmark-dev:i386=libbenchmark-dev:i386 clang-format=clang-format
            clang-tidy=clang-tidy python3=python3 git=git osslsigncode=osslsigncode openssl=openssl
            :python3-pefile=python3-pefile :time=time script=bsdutils
            i686-w64-mingw32-gdb=gdb-mingw-w64 :gdb-mingw-w64-target=gdb-mingw-w64-target)
case $need in
  run) needs=("${run_needs[@]}"); job="the main job" ;;
  test) needs=("${run_needs[@]}" "${test_needs[@]}"); job="the tests" ;;
  *) echo "usage: scripts/setup.sh run|test" >&2; exit 1 ;;
esac

have_command() { command -v "$1" >/dev/null 2>&1; }
have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=()
for entry in "${needs[@]}"; do
  what=${entry%=*}
  if [ "${what:0:1}" = : ]; then have_package "${what:1}" || missing+=("${entry##*=}")
  else have_command "$what" || missing+=("${entry##*=}"); fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

add_i386=no
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' \
   && ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_i386=yes
fi
install_line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"

# Tells what to run as root instead, and stops.
cannot_install() {
  echo "setup: $1; missing for $job: ${missing[*]}" >&2
  echo "setup: install them as root with:" >&2
  [ $add_i386 = no ] || echo "    dpkg --add-architecture i386" >&2
  echo "    $install_line" >&2
  exit 1
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  have_command sudo || cannot_install "not root, and there is no sudo"
  # A password prompt only where someone can answer it.
  if [ -t 0 ]; then sudo -v || cannot_install "sudo refused"
  else sudo -n true 2>/dev/null || cannot_install "sudo refused without a password"; fi
  sudo=(sudo)
fi
echo "setup: installing from Debian's packages: ${missing[*]}"
if [ $add_i386 = yes ]; then
  echo "setup: enabling the i386 architecture for the 32-bit Wine and libraries"
  "${sudo[@]}" dpkg --add-architecture i386 || cannot_install "enabling i386 failed"
fi
"${sudo[@]}" apt-get update -qq || cannot_install "apt-get update failed"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  --no-install-recommends "${missing[@]}" >/dev/null || cannot_install "apt-get install failed"
echo "setup: done"
