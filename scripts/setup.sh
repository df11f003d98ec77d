#!/usr/bin/env bash
# Installs what building and testing RawTransform needs on Debian 12, when it
# is missing: the i686 compilers, mingw-w64, Wine (32-bit), GoogleTest's
# sources and the 32-bit libraries the tools use (libpng, zlib and
# libjpeg-turbo for rawtransform); clang with its i386 fuzzer and sanitizer
# runtimes (libclang-rt-14-dev) for the fuzz build, and valgrind with the
# i386 C library's symbols for memcheck and DRD; qemu-user, whose
# emulated older processors run the kernel tests and the golden check;
# Debian's 64-bit OpenCV for Python, the peer the samplers are timed against.
set -euo pipefail

packages=(
  cmake make g++ g++-multilib
  g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  wine wine32:i386
  googletest
  libpng-dev:i386 zlib1g-dev:i386 libjpeg62-turbo-dev:i386
  zip unzip
  clang libclang-rt-14-dev
  python3
  valgrind libc6-dbg:i386
  qemu-user
  python3-opencv python3-numpy
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
