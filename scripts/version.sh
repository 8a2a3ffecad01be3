#!/usr/bin/env bash
# Prints the product version (major.minor.patch), read from the one place that holds it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sed -n 's/^project(Velcora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"
