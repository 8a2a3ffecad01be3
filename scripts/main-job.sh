#!/usr/bin/env bash
# The main job: builds the products and shows them at work, nothing the tests need. Installs only
# what building the products needs, builds Velcora.so and velcora-render (preset "products") and
# Velcora.dll (preset "windows-products"), renders every mask kind and the example mask files to
# out/masks/, writes the release package to out/, and lists what it made. Run as
# root on Debian 12. The tests are scripts/test-all.sh. JOBS sets the number of build jobs
# (scripts/jobs.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/jobs.sh

bash scripts/install-deps.sh --products
cmake --preset products
cmake --build --preset products -j "$JOBS" --target Velcora velcora-render
bash scripts/render-examples.sh build/products/plugin/velcora-render out/masks
bash scripts/build-windows.sh --products
bash scripts/package.sh
made=(build/products/plugin/Velcora.so build/products/plugin/velcora-render out/windows/Velcora.dll
      out/masks/*.png "out/Velcora-$(bash scripts/version.sh)-win64.zip")

echo
echo "main-job: made in $root:"
for file in "${made[@]}"; do
  printf '  %-45s %9s bytes\n' "$file" "$(stat -c %s "$file")"
done
