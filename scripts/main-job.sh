#!/usr/bin/env bash
# The main job: builds the plug-in for Linux and Windows and renders every mask kind to PNG files
# with our headless host. Run as root on Debian 12; installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j2 --target Velcora velcora-render
bash scripts/render-examples.sh build/default/plugin/velcora-render out/masks
bash scripts/build-windows.sh

echo
echo "Masks rendered to out/masks/; the Linux module is build/default/plugin/Velcora.so,"
echo "the Windows plug-in out/windows/Velcora.dll."
