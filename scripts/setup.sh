#!/usr/bin/env bash
# Installs what the build and the tests need and the machine lacks, from Debian's packages.
# Prints what it installs; installs nothing when all is there.
set -euo pipefail

missing=()
need_i386=no
have_command() { command -v "$1" >/dev/null 2>&1; }
have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

for entry in cmake:cmake g++:g++ clang++:clang i686-w64-mingw32-g++-posix:g++-mingw-w64-i686 \
             wine:wine valgrind:valgrind; do
  have_command "${entry%%:*}" || missing+=("${entry#*:}")
done
for package in g++-multilib googletest libclang-rt-14-dev; do
  have_package "$package" || missing+=("$package")
done
for package in wine32:i386 libbenchmark-dev:i386 libc6-dbg:i386; do
  if ! have_package "$package"; then missing+=("$package"); need_i386=yes; fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  have_command sudo || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "setup: installing from Debian's packages: ${missing[*]}"
if [ $need_i386 = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: enabling the i386 architecture for the 32-bit Wine and libraries"
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
echo "setup: done"
