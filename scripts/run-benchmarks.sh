#!/usr/bin/env bash
# Runs the benchmarks of the default build. --brief keeps each one to a few repetitions, as a
# smoke test for CI; without it they run long enough for stable figures.
set -euo pipefail
cd "$(dirname "$0")/.."
brief=0
[[ ${1:-} == --brief ]] && brief=1

shopt -s nullglob
benchmarks=(build/default/bench/*/velcora_*bench*)
if ((${#benchmarks[@]} == 0)); then
  echo "no benchmarks built (cmake --build --preset default)" >&2
  exit 1
fi
for benchmark in "${benchmarks[@]}"; do
  [[ -x $benchmark ]] || continue
  echo "--- $benchmark"
  if ((brief)); then
    "$benchmark" --benchmark_min_time=0.01 --benchmark_repetitions=1
  else
    "$benchmark"
  fi
done
