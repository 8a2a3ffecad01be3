#!/usr/bin/env bash
# Installs what building and testing Velcora needs on Debian 12, as root. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libglew-dev libstb-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  clang libclang-rt-14-dev llvm
  librsvg2-bin librsvg2-dev librsvg2-tests
  g++-mingw-w64-x86-64-posix mingw-w64 wine wine64 xvfb
)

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
