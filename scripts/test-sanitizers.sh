#!/usr/bin/env bash
# Builds the whole project and runs the whole test suite under AddressSanitizer + UBSan (preset
# "asan") and under ThreadSanitizer (preset "tsan"), in build/asan and build/tsan.
#
#   scripts/test-sanitizers.sh            both presets
#   scripts/test-sanitizers.sh asan       one of them
#   JOBS=4 scripts/test-sanitizers.sh     4 build jobs and 4 tests at once (scripts/jobs.sh)
#
# Mesa (llvmpipe) and the EGL/GL libraries are not instrumented: the suppression files in
# tests/sanitizers/ name only those libraries. Leaks are checked by the tests themselves with
# the driver still loaded (see tests/robustness); at process exit the driver has already been
# unloaded with the GL context, and what it kept would show up as "unknown module" leaks that
# could not be told apart from ours, so the exit check is off.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/jobs.sh
if [ $# -gt 0 ]; then presets=("$@"); else presets=(asan tsan); fi

export ASAN_OPTIONS="detect_leaks=1:leak_check_at_exit=0:strict_init_order=1:detect_odr_violation=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1:report_signal_unsafe=0"

status=0
for preset in "${presets[@]}"; do
    start=$(date +%s)
    echo "== $preset: configure and build"
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset" -j "$JOBS"
    echo "== $preset: tests"
    exclude=()
    if [ "$preset" = tsan ]; then
        # The tests labelled "exhaustive" are single-threaded tables: nothing for ThreadSanitizer
        # to see, and minutes each under it. They run in the asan build.
        exclude=(-LE exhaustive)
    fi
    if ! ctest --preset "$preset" -j "$JOBS" "${exclude[@]}"; then
        status=1
    fi
    echo "== $preset: $(( $(date +%s) - start )) s"
done
exit $status
