#!/usr/bin/env bash
# Renders one picture of each mask kind with velcora-render, so the pictures in the README come
# from the plug-in itself, and a few file masks with and without blur. Usage:
# render-examples.sh RENDER_TOOL OUTPUT_DIR [WxH]. Mask files are named relative to the repository
# and ship with it (docs/Beispiele).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool=$1
out=$2
size=${3:-480x270}
mkdir -p "$out"

# name | settings (one --set each) ; the same lines make the README's table.
examples=(
  "unten|Position=Unten"
  "oben|Position=Oben;Weiche Kante px=60;Versatz px=0"
  "links|Position=Links;Weiche Kante px=80;Sanfter Verlauf=0"
  "rechts|Position=Rechts;Farbe Rot=0.1;Farbe Gruen=0.3;Farbe Blau=0.9"
  "rahmen|Position=Rahmen;Weiche Kante px=60;Versatz px=0"
  "rechteck|Position=Form;An Bildgroesse anpassen=0;Breite px=300;Hoehe px=160;Eckenradius px=40;Weiche Kante px=30;Versatz px=0"
  "ellipse-gedreht|Position=Form;Form=Kreis;An Bildgroesse anpassen=0;Breite px=360;Hoehe px=150;Drehung=30;Weiche Kante px=40;Versatz px=0"
  "umgekehrt-farbig|Position=Form;Form=Kreis;Umkehren=1;Farbe Rot=0.9;Farbe Gruen=0.2;Farbe Blau=0.1;Deckkraft=0.8;Weiche Kante px=50;Versatz px=0"
  "hart|Position=Rahmen;Weiche Kante px=0;Versatz px=24"
  "datei-logo|Position=Datei;Maskendatei=docs/Beispiele/logo-welle.svg;Groesse=Einpassen"
  "datei-logo-weich|Position=Datei;Maskendatei=docs/Beispiele/logo-welle.svg;Groesse=Einpassen;Weichzeichnen px=12"
  "datei-vignette|Position=Datei;Maskendatei=docs/Beispiele/vignette-weich.png;Umkehren=1"
  "datei-helligkeit|Position=Datei;Maskendatei=docs/Beispiele/helligkeit-kreise.jpg;Maske aus=Helligkeit"
)

for example in "${examples[@]}"; do
  name=${example%%|*}
  IFS=';' read -r -a settings <<<"${example#*|}"
  args=()
  for setting in "${settings[@]}"; do
    [[ $setting == Maskendatei=* ]] && setting="Maskendatei=$root/${setting#Maskendatei=}"
    args+=(--set "$setting")
  done
  # velcora-render fails when a mask file does not load, and says why.
  if ! log=$("$tool" --size "$size" "${args[@]}" -o "$out/$name.png" 2>&1); then
    echo "$log" >&2
    exit 1
  fi
  echo "$out/$name.png: ${example#*|}"
done
