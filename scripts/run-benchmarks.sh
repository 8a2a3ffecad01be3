#!/usr/bin/env bash
# Runs the benchmarks of the default build, then the time and memory bounds of the hostile files
# (scripts/hostile-bounds.sh). --brief keeps each benchmark to a few repetitions, as a smoke test
# for CI, and lets only the memory bound of the hostile files fail; without it they run long
# enough for stable figures and both bounds count.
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
echo "--- scripts/hostile-bounds.sh"
if ((brief)); then
  bash scripts/hostile-bounds.sh --brief
else
  bash scripts/hostile-bounds.sh
fi
