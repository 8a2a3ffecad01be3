#!/bin/sh
# Runs a Windows program of the build under Wine: wine-run.sh <wine prefix> <program> [args...]
#
# CMake uses this as the cross-compiling emulator, so ctest and GoogleTest's discovery start the
# test programs through it. The Wine prefix belongs to the build folder (a WINEPREFIX set by the
# caller wins); it is created on first use, once, even when several programs start together.
set -eu
prefix=$1
shift
export WINEPREFIX="${WINEPREFIX:-$prefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No .NET or Gecko installers: the tests need neither, and their dialogs would block.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            wineboot --init >/dev/null 2>&1
            wineserver -w
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
