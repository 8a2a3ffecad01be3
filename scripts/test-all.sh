#!/usr/bin/env bash
# Builds everything and runs every test: the default build with its benchmarks run briefly, the
# sanitizer builds, short fuzz runs and the Windows DLL under Wine. Run as root on Debian 12;
# installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

step() { printf '\n=== %s ===\n' "$*"; }

step "default build and tests"
cmake --preset default
cmake --build --preset default -j2
ctest --preset default -j2

step "benchmarks, briefly"
bash scripts/run-benchmarks.sh --brief

step "sanitizers"
bash scripts/test-sanitizers.sh

step "fuzzing, short runs"
bash scripts/fuzz.sh 30

step "Windows DLL under Wine"
bash scripts/test-windows.sh

step "all tests passed"
