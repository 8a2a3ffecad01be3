#!/usr/bin/env bash
# Checks that Velcora.dll is reproducible: clones the committed HEAD twice into two folders of
# different names and depths, builds only the Velcora target of the "windows" preset in each
# (scripts/build-windows.sh Velcora, without ccache, so every object is really compiled there) and
# compares the two DLLs byte for byte. Prints both SHA-256; exits 1 if the files differ.
#
# Needs what scripts/build-windows.sh needs, network for npm's GLEW package (or npm's cache), and
# about 2 x 150 MB in the temporary folder. Only committed changes take part: commit first.
#   scripts/check-reproducible.sh            # folders under ${TMPDIR:-/tmp}, removed afterwards
#   KEEP=1 scripts/check-reproducible.sh     # keep them for a closer look (e.g. with diffoscope)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="$(git -C "$root" rev-parse HEAD)"
if [[ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]]; then
    echo "check-reproducible: note: uncommitted changes in $root are not part of the check"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/velcora-reproducible.XXXXXX")"
cleanup() { [[ -n "${KEEP:-}" ]] || rm -rf "$work"; }
trap cleanup EXIT

# A cache would hand the second build the first one's objects and hide a difference.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
export CCACHE_DISABLE=1

start=$(date +%s)
folders=("$work/first" "$work/second-build/a/longer/path")
for folder in "${folders[@]}"; do
    mkdir -p "$(dirname "$folder")"
    git clone --quiet --no-checkout "$root" "$folder"
    git -C "$folder" checkout --quiet --detach "$commit"
    echo "check-reproducible: building $commit in $folder"
    ( cd "$folder" && scripts/build-windows.sh Velcora ) >"$folder.log" 2>&1 ||
        { echo "check-reproducible: the build in $folder failed:" >&2; tail -20 "$folder.log" >&2; exit 1; }
done

first="${folders[0]}/build/windows/plugin/Velcora.dll"
second="${folders[1]}/build/windows/plugin/Velcora.dll"
sha256sum "$first" "$second"
echo "check-reproducible: two builds took $(( $(date +%s) - start )) s"
if cmp "$first" "$second"; then
    echo "check-reproducible: Velcora.dll of $commit is byte-identical in both folders"
else
    echo "check-reproducible: FAILED: the two builds of $commit differ" >&2
    exit 1
fi
