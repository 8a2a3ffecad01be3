#!/usr/bin/env bash
# Prints Velcora's version (e.g. 2.5.0) from the one place that holds it, project() in
# CMakeLists.txt, for scripts that name files after it:  version="$(bash scripts/version.sh)"
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
version="$(sed -n 's/^project(Velcora VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")"
if [[ -z "$version" ]]; then
    echo "version: no 'project(Velcora VERSION x.y.z ...)' line in $root/CMakeLists.txt" >&2
    exit 1
fi
echo "$version"
