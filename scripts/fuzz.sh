#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", build/fuzz) and runs each for a bounded time.
#
#   scripts/fuzz.sh [seconds]      every target for that long (default 60; CI uses the default)
#   scripts/fuzz.sh --seeds        rewrites the generated seeds in tests/fuzz/corpus/
#   JOBS=4 scripts/fuzz.sh 600     4 build jobs (scripts/jobs.sh), a longer run by hand
#
# Seeds are read from tests/fuzz/corpus/ and never written there; what a run adds goes to
# build/fuzz/work/<target>/corpus and is kept between runs. A crash leaves its input in
# build/fuzz/work/<target>/ and makes the script fail; it belongs in a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/fuzz
source scripts/jobs.sh

cmake --preset fuzz > /dev/null
cmake --build "$build" -j "$JOBS" --target velcora_fuzz_raster velcora_fuzz_png velcora_fuzz_tiff \
    velcora_fuzz_plugin velcora_fuzz_svg velcora_fuzz_seeds

# The sanitizer runtime is shared (the plug-in module is instrumented too) and comes from clang's
# resource folder; the loader finds it through LD_LIBRARY_PATH, so it cannot be first in the
# executable's own list, which is what verify_asan_link_order would insist on.
export LD_LIBRARY_PATH="$(dirname "$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The raster and plug-in targets write each input to a scratch file; in memory (tmpfs) that costs
# a tenth of what a disk's truncate and write cost, which was most of an input's time.
if [[ -d /dev/shm && -w /dev/shm ]]; then
    export TMPDIR=/dev/shm
fi

if [ "${1:-}" = "--seeds" ]; then
    "$build/tests/fuzz/velcora_fuzz_seeds" "$root/tests/fuzz/corpus"
    exit 0
fi
seconds=${1:-60}

# target, executable, seed folder, largest input in bytes
targets=(
    "raster $build/tests/fuzz/velcora_fuzz_raster raster 65536"
    "png $build/tests/fuzz/velcora_fuzz_png png 65536"
    "tiff $build/tests/fuzz/velcora_fuzz_tiff tiff 65536"
    "plugin $build/tests/fuzz/velcora_fuzz_plugin plugin 65536"
    "svg $build/tests/fuzz/velcora_fuzz_svg svg 16384"
)
status=0
summary=""
for entry in "${targets[@]}"; do
    read -r name executable seeds maxlen <<< "$entry"
    work=$build/work/$name
    mkdir -p "$work/corpus"
    echo "== $name: $seconds s"
    log=$work/last-run.log
    # Every decoder of the fuzz build, the plug-in module's included, works under a pixel limit of
    # its own (VELCORA_FUZZ_RASTER_PIXELS), so no input should take more than a few milliseconds;
    # the limit per input is far above that, and a hang runs past any limit.
    if "$executable" -max_total_time="$seconds" -rss_limit_mb=1024 -max_len="$maxlen" -timeout=90 \
        -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$root/tests/fuzz/corpus/$seeds" \
        > "$log" 2>&1; then
        result=ok
    else
        result=FAILED
        status=1
        tail -n 60 "$log"
    fi
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    summary+="$name: $result, $execs runs in $seconds s"$'\n'
done
echo "== summary"
printf '%s' "$summary"
exit $status
