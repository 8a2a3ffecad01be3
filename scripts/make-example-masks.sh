#!/usr/bin/env bash
# Makes the raster example mask in examples/masks/ with velcora-render itself: a soft oval whose
# alpha falls off over 60 pixels, black on transparency. The file is committed; run this again
# only to change it. Usage: make-example-masks.sh [RENDER_TOOL]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool=${1:-$root/build/products/plugin/velcora-render}

"$tool" --size 400x300 --set Position=Form --set Form=Kreis --set "An Bildgroesse anpassen=0" \
  --set "Breite px=300" --set "Hoehe px=200" --set "Weiche Kante px=60" --set "Versatz px=0" \
  -o "$root/examples/masks/weiches-oval.png"
echo "$root/examples/masks/weiches-oval.png"
