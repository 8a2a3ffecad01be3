#!/usr/bin/env bash
# Builds the Windows plug-in and its tests (scripts/build-windows.sh) and runs them: the DLL's
# exports and imports are read with objdump, and the host-level tests run the Windows build of
# the host and Velcora.dll under Wine, with WGL drawn by Mesa's llvmpipe on a virtual X display.
#
# Needs (Debian 12): what build-windows.sh needs, plus wine wine64 xvfb. Without wine the
# script says SKIP and succeeds, so machines without it can still run the other suites.
# Extra arguments go to ctest, e.g.  scripts/test-windows.sh -R Unicode
# JOBS sets the number of build jobs and of tests run at once (scripts/jobs.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/jobs.sh

if ! command -v wine >/dev/null 2>&1; then
    echo "test-windows: SKIP: wine is not installed (apt-get install -y wine wine64 xvfb); the Windows tests did not run"
    exit 0
fi
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "test-windows: Xvfb is missing (apt-get install -y xvfb)" >&2
    exit 1
fi

scripts/build-windows.sh

build="$root/build/windows"
export WINEPREFIX="$build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's WGL goes to GLX; software rendering gives the same pixels on every machine.
export LIBGL_ALWAYS_SOFTWARE=1

xvfb_pid=""
wineserver_started=""
cleanup() {
    if [[ -n "$wineserver_started" ]]; then wineserver -k >/dev/null 2>&1 || true; fi
    if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# A virtual display of our own on a free number: Xvfb reports the number it took.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$display_file" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "test-windows: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
display_number="$(tr -d '[:space:]' <"$display_file")"
rm -f "$display_file"
[[ -n "$display_number" ]] || { echo "test-windows: Xvfb gave no display number" >&2; exit 1; }
export DISPLAY=":$display_number"

start=$(date +%s)
# The prefix belongs to the build folder and is made once.
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "test-windows: creating the Wine prefix $WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver -w
fi
# One Wine server for the whole run instead of one per test program, stopped on exit. Its helper
# processes (services, devices, explorer) start with the first program of a session and inherit
# that program's output: started here by a first program of our own, they hold /dev/null instead
# of ctest's pipes, which ctest would otherwise wait on until the test's timeout.
wineserver -p
wineserver_started=1
wine cmd /c exit >/dev/null 2>&1 </dev/null

# Host tests that name a Linux system library by its .so name cannot pass on Windows.
status=0
ctest --preset windows -j "$JOBS" --timeout 300 -LE needs-linux-libm "$@" || status=$?
echo "test-windows: Wine tests took $(( $(date +%s) - start )) s"
exit "$status"
