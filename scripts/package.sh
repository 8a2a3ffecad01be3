#!/usr/bin/env bash
# Writes the release package out/Velcora-<version>-win64.zip: the Windows plug-in, the licences,
# the user guide in German and English with its pictures, and the example masks. Everything in
# it comes from the repository except the DLL, which build-windows.sh makes.
#
#   scripts/package.sh                      packs out/windows/Velcora.dll into out/
#   scripts/package.sh --dll FILE --out DIR another DLL, another folder (the package test does)
#
# The archive is made by CMake (no zip tool needed) with fixed time stamps and a sorted file
# list, so the same inputs give the same bytes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dll="$root/out/windows/Velcora.dll"
out="$root/out"
while (($#)); do
    case $1 in
        --dll) dll=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        *) echo "package: unknown argument $1 (see the head of $0)" >&2; exit 2 ;;
    esac
done

version="$(bash "$root/scripts/version.sh")"
name="Velcora-$version-win64.zip"
[[ -f $dll ]] || { echo "package: no DLL at $dll (bash scripts/build-windows.sh makes it)" >&2; exit 1; }

staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
cp "$dll" "$staging/Velcora.dll"
cp "$root/LICENSE" "$root/THIRD-PARTY-NOTICES.md" "$staging/"
cp "$root/docs/Anleitung.md" "$root/docs/Guide.md" "$staging/"
mkdir "$staging/images" "$staging/Beispiele"
# Only the pictures the guides show.
for picture in $(grep -ho 'images/[A-Za-z0-9._-]*\.png' "$root/docs/Anleitung.md" "$root/docs/Guide.md" | sort -u); do
    cp "$root/docs/$picture" "$staging/images/"
done
cp "$root/docs/Beispiele/"* "$staging/Beispiele/"

mkdir -p "$out"
rm -f "$out/$name"
(
    cd "$staging"
    find . -type f | sed 's|^\./||' | LC_ALL=C sort > "$staging.list"
    cmake -E tar cf "$out/$name" --format=zip --mtime="2026-01-01 00:00:00 UTC" --files-from="$staging.list"
)
rm -f "$staging.list"
echo "package: wrote $out/$name ($(stat -c %s "$out/$name") bytes, $(wc -l < <(cd "$staging" && find . -type f)) files)"
