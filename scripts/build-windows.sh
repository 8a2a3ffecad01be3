#!/usr/bin/env bash
# Builds the Windows x86-64 plug-in (Velcora.dll) with the mingw-w64 cross compiler: configure and
# build the "windows" preset into build/windows, then copy the DLL to out/windows/Velcora.dll,
# the stable place to pick it up from.
#
# Needs (Debian 12): cmake ninja-build g++-mingw-w64-x86-64-posix libstb-dev, googletest for
# the tests, and npm (Debian's nodejs + npm, or any other npm on PATH) to fetch the pinned GLEW
# source once into the build folder.
#   scripts/build-windows.sh              # everything, tests included
#   scripts/build-windows.sh Velcora      # only the given targets
#   scripts/build-windows.sh --products   # the DLL alone, configured without tests (preset
#                                         # "windows-products", build/windows-products)
# JOBS sets the number of build jobs (scripts/jobs.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

preset=windows
if [[ ${1:-} == --products ]]; then
    preset=windows-products
    set -- Velcora
fi

missing=()
for tool in cmake ninja x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump npm; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]})); then
    echo "build-windows: missing ${missing[*]}" >&2
    echo "build-windows: apt-get install -y cmake ninja-build g++-mingw-w64-x86-64-posix libstb-dev googletest nodejs npm" >&2
    exit 1
fi

# A tool that would stamp the build time into its output (a __DATE__ in third-party code, which
# our own code may not use) takes the commit's time instead, the same for every build of it.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && commit_time="$(git -C "$root" log -1 --format=%ct 2>/dev/null)"; then
    export SOURCE_DATE_EPOCH="$commit_time"
fi

source scripts/jobs.sh

cmake --preset "$preset"
if (($#)); then
    cmake --build --preset "$preset" -j "$JOBS" --target "$@"
else
    cmake --build --preset "$preset" -j "$JOBS"
fi

dll="build/$preset/plugin/Velcora.dll"
mkdir -p out/windows
cp "$dll" out/windows/Velcora.dll
echo "build-windows: built $root/$dll"
echo "build-windows: copied to $root/out/windows/Velcora.dll ($(stat -c %s out/windows/Velcora.dll) bytes)"
