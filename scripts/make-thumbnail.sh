#!/usr/bin/env bash
# Renders the picture that hosts show for Velcora in their plug-in browser and writes it as raw
# bytes (160 x 90 pixels; red, green, blue, alpha; straight alpha; rows top first), the form the
# module embeds. It is the default mask drawn by the plug-in itself, in white instead of black so
# that it shows on the dark backgrounds hosts use. The file is committed because the Windows
# cross build has no renderer of its own; a test renders it again and compares.
#
#   scripts/make-thumbnail.sh RENDER_TOOL [OUTPUT]     OUTPUT defaults to plugin/Thumbnail.rgba
# Needs Debian's python3-pil (test and maintenance only; nothing of it goes into the module).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool=$1
output=${2:-$root/plugin/Thumbnail.rgba}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" --size 160x90 --set "Farbe Rot=1" --set "Farbe Gruen=1" --set "Farbe Blau=1" \
    -o "$work/thumbnail.png" >/dev/null
/usr/bin/python3 - "$work/thumbnail.png" "$output" <<'PY'
import sys
from PIL import Image
picture = Image.open(sys.argv[1]).convert("RGBA")
assert picture.size == (160, 90), picture.size
with open(sys.argv[2], "wb") as out:
    out.write(picture.tobytes())
PY
