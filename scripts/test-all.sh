#!/usr/bin/env bash
# Builds everything and runs every test, stage by stage: the default build and its tests, the
# benchmarks run briefly, the sanitizer builds (asan, tsan), short fuzz runs and the Windows DLL
# under Wine. Run as root on Debian 12; installs what it needs first.
#
#   scripts/test-all.sh                  every stage
#   scripts/test-all.sh default tsan     the named stages only
#
# A stage's whole output goes to build/logs/<stage>.log. Each stage ends with one line: passed,
# failed or skipped, its counts, and what it left out and why; only a failed stage shows more (the
# failing tests' output, or the end of its log). The run ends with a table of the stages and the
# line "N passed, N failed" over the CTest stages, and fails when any stage failed. JOBS sets the
# number of build jobs and of tests run at once in every stage (scripts/jobs.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/jobs.sh
logs=$root/build/logs
mkdir -p "$logs"

all_stages=(default benchmarks asan tsan fuzz windows)
if (($#)); then stages=("$@"); else stages=("${all_stages[@]}"); fi
for stage in "${stages[@]}"; do
    [[ " ${all_stages[*]} " == *" $stage "* ]] || { echo "test-all: no stage '$stage' (stages: ${all_stages[*]})" >&2; exit 2; }
done

echo "test-all: $JOBS build jobs and tests at once (JOBS, scripts/jobs.sh)"
echo "== packages (log: build/logs/packages.log)"
if ! bash scripts/install-deps.sh > "$logs/packages.log" 2>&1; then
    tail -n 40 "$logs/packages.log"
    echo "packages: failed: scripts/install-deps.sh did not finish; no stage ran"
    exit 1
fi

# How long a stage took, as 3m07s.
duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# The number of tests of a CTest build folder that carry a label.
labelled() { ctest --test-dir "$1" -N -L "$2" 2>/dev/null | sed -n 's/^Total Tests: //p'; }

# Reads the CTest run in a stage's log into ctest_line (CTest's own summary line), passed, failed
# and skipped. CTest counts a skipped test among the passed ones; here it is counted apart.
read_ctest_run() {
    ctest_line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
    [[ -n $ctest_line ]] || return 1
    local total
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$ctest_line")
    failed=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$ctest_line")
    skipped=$(awk '/^The following tests did not run:/ {on = 1; next} on && /^[[:space:]]+[0-9]+ - / {n++; next} {on = 0} END {print n + 0}' "$1")
    passed=$((total - failed - skipped))
}

# The output of each failed test of a CTest build folder (its last lines), from CTest's own log.
show_failed_tests() {
    # Its own names: bash's variables are dynamically scoped, and the caller's `name` is the stage.
    local dir=$1/Testing/Temporary shown=0 number test
    [[ -s $dir/LastTestsFailed.log ]] || return 1
    while IFS=: read -r number test; do
        if ((shown == 10)); then
            echo "--- (more failed tests: see the log)"
            break
        fi
        echo "--- $test"
        awk -v name="$test" '
            index($0, " Testing: " name) && substr($0, index($0, " Testing: ") + 10) == name { test = 1 }
            test && /^Output:$/ { out = 1; next }
            test && out && /^<end of output>$/ { exit }
            test && out && !/^-+$/ { print }' "$dir/LastTest.log" | tail -n 40
        shown=$((shown + 1))
    done <"$dir/LastTestsFailed.log"
}

# What a failed stage shows: the failing tests' output when CTest ran, else the end of its log.
show_failure() {
    local log=$1 build=${2:-}
    if [[ -n $build ]] && [[ -n ${ctest_line:-} ]] && show_failed_tests "$build"; then return; fi
    tail -n 40 "$log"
}

# One stage: run_stage NAME TITLE COMMAND...; the command's output goes to the stage's log, and
# stage_<NAME>_result (a function) turns the log into the stage's line.
rows=()
ctest_passed=0
ctest_failed=0
status=0
run_stage() {
    local name=$1 title=$2
    shift 2
    local log=$logs/$name.log start=$SECONDS code=0
    echo
    echo "== $name: $title (log: build/logs/$name.log)"
    "$@" >"$log" 2>&1 || code=$?
    local seconds=$((SECONDS - start))
    result="" counts="" left=""
    ctest_line=""
    "result_$name" "$log" "$code"
    if [[ $result == failed ]]; then status=1; fi
    [[ -n $ctest_line ]] && echo "$ctest_line"
    echo "$name: $result - $counts; left out: $left ($(duration "$seconds"))"
    rows+=("$name|$result|$(duration "$seconds")|$counts")
}

# Fills result and counts from a CTest stage's log, and adds its counts to the run's total.
ctest_result() {
    local log=$1 code=$2 build=$3
    if ! read_ctest_run "$log"; then
        result=failed
        counts="no tests ran (build or configure failed)"
        show_failure "$log"
        return
    fi
    counts="$passed passed, $failed failed, $skipped skipped"
    ctest_passed=$((ctest_passed + passed))
    ctest_failed=$((ctest_failed + failed))
    if ((code == 0 && failed == 0)); then
        result=passed
    else
        result=failed
        show_failure "$log" "$build"
    fi
}

result_default() {
    ctest_result "$1" "$2" build/default
    left="nothing"
}
result_asan() {
    ctest_result "$1" "$2" build/asan
    left="nothing"
}
result_tsan() {
    ctest_result "$1" "$2" build/tsan
    left="$(labelled build/tsan exhaustive) tests labelled exhaustive (single-threaded tables with nothing for ThreadSanitizer to see, minutes each under it; asan runs them)"
}
result_windows() {
    if grep -q '^test-windows: SKIP' "$1"; then
        result=skipped
        counts="no tests ran"
        left="everything: wine is not installed"
        return
    fi
    ctest_result "$1" "$2" build/windows
    left="$(labelled build/windows needs-linux-libm) test labelled needs-linux-libm (it loads a Linux system library by its .so name)"
}
result_benchmarks() {
    local ran
    ran=$(grep -c '^--- ' "$1")
    counts="$ran benchmark programs ran"
    left="steady figures (one short repetition each, as a smoke test; scripts/run-benchmarks.sh alone measures)"
    if (($2 == 0)); then result=passed; else result=failed; show_failure "$1"; fi
}
result_fuzz() {
    local clean runs
    clean=$(grep -cE '^[a-z_]+: ok, ' "$1")
    runs=$(grep -E '^[a-z_]+: (ok|FAILED), ' "$1" | awk '{sum += $3} END {print sum + 0}')
    counts="$clean of $(grep -cE '^[a-z_]+: (ok|FAILED), ' "$1") targets clean, $runs inputs"
    left="longer runs: ${fuzz_seconds}s a target (scripts/fuzz.sh 600 by hand)"
    if (($2 == 0)); then result=passed; else result=failed; show_failure "$1"; fi
}

# The default build and its tests.
build_and_test_default() {
    cmake --preset default && cmake --build --preset default -j "$JOBS" &&
        ctest --preset default -j "$JOBS"
}

fuzz_seconds=30
for stage in "${stages[@]}"; do
    case $stage in
        default) run_stage default "build and tests" build_and_test_default ;;
        benchmarks) run_stage benchmarks "benchmarks, briefly" bash scripts/run-benchmarks.sh --brief ;;
        asan) run_stage asan "AddressSanitizer + UBSan build and tests" bash scripts/test-sanitizers.sh asan ;;
        tsan) run_stage tsan "ThreadSanitizer build and tests" bash scripts/test-sanitizers.sh tsan ;;
        fuzz) run_stage fuzz "fuzzing, short runs" bash scripts/fuzz.sh "$fuzz_seconds" ;;
        windows) run_stage windows "Windows DLL under Wine" bash scripts/test-windows.sh ;;
    esac
done

echo
printf '%-11s %-8s %-7s %s\n' stage result time counts
for row in "${rows[@]}"; do
    IFS='|' read -r name result time counts <<<"$row"
    printf '%-11s %-8s %-7s %s\n' "$name" "$result" "$time" "$counts"
done
echo
echo "$ctest_passed passed, $ctest_failed failed"
exit $status
