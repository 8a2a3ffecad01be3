#!/usr/bin/env bash
# Installs what Velcora needs on Debian 12, as root. Safe to run again.
#   scripts/install-deps.sh              everything: the products and every test
#   scripts/install-deps.sh --products   only what building the products needs (the main job)
set -euo pipefail

# The products: Velcora.so and velcora-render, Velcora.dll (mingw-w64; npm fetches GLEW's source
# once; CMake itself writes the zip package), and Mesa's EGL with llvmpipe, on which
# velcora-render draws headless.
products=(
  build-essential cmake ninja-build
  libglew-dev libstb-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  g++-mingw-w64-x86-64-posix
)
# The tests on top: GoogleTest (its source also builds the Windows tests), the benchmark library,
# clang and its sanitizer runtimes for fuzzing, the reference renderers and decoders the tests
# compare with, Wine with a virtual display for the Windows tests, and GNU time for the hostile
# files' bounds. The whole of mingw-w64
# stays here: the product needs only its x86-64 posix compiler, 175 MB less to download.
tests=(
  pkg-config libgtest-dev libgmock-dev libbenchmark-dev mingw-w64
  clang libclang-rt-14-dev llvm
  libpng-dev librsvg2-bin librsvg2-dev librsvg2-tests libtiff-tools libtiff-dev python3-pil zlib1g-dev
  libz-mingw-w64-dev wine wine64 xvfb time
)

case ${1:-} in
  --products) packages=("${products[@]}") ;;
  "") packages=("${products[@]}" "${tests[@]}") ;;
  *) echo "usage: install-deps.sh [--products]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# The Windows build fetches GLEW's source through npm; a Node.js already on the machine will do.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
