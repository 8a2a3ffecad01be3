#!/usr/bin/env bash
# Soak run by hand (not part of CI): an optimised build in build/soak, then 4 instances for
# 100000 frames while a second thread changes parameters and mask files at random. Prints frames
# per second, peak memory and whether memory grew; fails on a failed frame or growth.
#
#   scripts/soak.sh                          the defaults
#   scripts/soak.sh --frames 20000 --size 1920x1080 --instances 8 --seed 7
# JOBS sets the number of build jobs (scripts/jobs.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
cmake -S . -B build/soak -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELCORA_BENCH=OFF > /dev/null
cmake --build build/soak -j "$JOBS" --target velcora_soak
exec build/soak/tests/soak/velcora_soak --instances 4 --frames 100000 "$@"
