#!/usr/bin/env bash
# Loads every file of the hostile-file table through velcora-render at 1920 x 1080 on one core
# and measures each load's time and peak memory (the whole process's, GL context included) with
# /usr/bin/time. A load, loaded or failed, must end within 2 s and 1 GB.
#
#   scripts/hostile-bounds.sh            every row; fails when a row breaks a bound
#   scripts/hostile-bounds.sh --brief    the same, but only memory fails the run (times are
#                                        printed; a busy machine, CI, says little about them)
#   CORE=3 scripts/hostile-bounds.sh     the core to run on (default: the last one)
#
# Needs the default build (cmake --build --preset default).
set -euo pipefail
cd "$(dirname "$0")/.."
brief=0
[[ ${1:-} == --brief ]] && brief=1
build=build/default
writer=$build/tests/robustness/velcora_hostile_files
render=$build/plugin/velcora-render
for program in "$writer" "$render"; do
  [[ -x $program ]] || { echo "hostile-bounds: $program not built (cmake --build --preset default)" >&2; exit 1; }
done
core=${CORE:-$(($(nproc) - 1))}
seconds_bound=2.0
kib_bound=$((1000 * 1000))  # 1 GB

folder=$(mktemp -d "${TMPDIR:-/tmp}/velcora-hostile-XXXXXX")
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/files"
"$writer" "$folder/files" >"$folder/rows.tsv"
# The files were just written: without this their write-back to disk would run alongside the
# first loads and be counted in their times.
sync

# The cost of a run that loads nothing: context, module, one frame.
measure() {
  local log=$folder/time.txt
  taskset -c "$core" /usr/bin/time -o "$log" -f '%e %M' \
    "$render" --size 1920x1080 "$@" -o "$folder/out.png" >/dev/null 2>&1 || true
  tail -n 1 "$log"
}
read -r base_seconds base_kib < <(measure)
printf 'baseline (no file): %s s, %s MiB\n' "$base_seconds" $((base_kib / 1024))
printf '%-52s %8s %9s  %s\n' row seconds 'peak MiB' verdict

broken=0
rows=0
while IFS=$'\t' read -r name path; do
  rows=$((rows + 1))
  read -r seconds kib < <(measure --set Position=Datei --set "Maskendatei=$path")
  verdict=ok
  if awk -v s="$seconds" -v b="$seconds_bound" 'BEGIN { exit !(s > b) }'; then
    verdict="over ${seconds_bound} s"
    ((brief)) || broken=$((broken + 1))
  fi
  if ((kib > kib_bound)); then
    verdict="over 1 GB"
    broken=$((broken + 1))
  fi
  printf '%-52s %8s %9d  %s\n' "$name" "$seconds" $((kib / 1024)) "$verdict"
done <"$folder/rows.tsv"
echo "hostile-bounds: $rows rows, $broken over a bound"
((broken == 0))
