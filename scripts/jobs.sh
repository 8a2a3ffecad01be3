# Sourced by every script that builds or runs tests: sets and exports JOBS, the number of build
# jobs and of tests CTest runs at once. A JOBS set by the caller wins:
#   JOBS=4 bash scripts/test-all.sh
# Otherwise one job per core, but no more than one per 3 GiB of memory (the machine's, or the
# container's limit when lower): a job of the sanitizer builds and tests may take up to 1.5 GB
# (the hostile-file table's bound under AddressSanitizer), twice that leaves room for the rest.
if [[ -z ${JOBS:-} ]]; then
    jobs_memory_kib=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)
    if [[ -r /sys/fs/cgroup/memory.max ]] && read -r jobs_limit </sys/fs/cgroup/memory.max &&
        [[ $jobs_limit =~ ^[0-9]+$ ]] && ((jobs_limit / 1024 < jobs_memory_kib)); then
        jobs_memory_kib=$((jobs_limit / 1024))
    fi
    JOBS=$(nproc)
    ((JOBS <= jobs_memory_kib / (3 * 1024 * 1024))) || JOBS=$((jobs_memory_kib / (3 * 1024 * 1024)))
    ((JOBS >= 1)) || JOBS=1
    unset jobs_memory_kib jobs_limit
fi
if ! [[ $JOBS =~ ^[1-9][0-9]*$ ]]; then
    echo "jobs: JOBS must be a whole number of at least 1, not '$JOBS'" >&2
    exit 2
fi
export JOBS
