#!/usr/bin/env bash
# contact_sheet.sh ASSET_DIR OUT_DIR: lays the built pictures out on review sheets on the paper
# colour: the small pictures at 1x and @2x side by side, and the large ones at 1x.
# Needs ImageMagick (montage, identify); the game's build does not.
set -euo pipefail
images=$1/images
out=$2
mkdir -p "$out"
command -v montage >/dev/null || { echo "contact_sheet.sh: montage (ImageMagick) not found" >&2; exit 1; }
small=() large=()
for f in "$images"/*.png "$images"/*.jpg; do
  case "$f" in *@2x.*) continue ;; esac
  twice="${f%.*}@2x.${f##*.}"
  if [ "$(identify -format '%w' "$f")" -le 200 ]; then small+=("$f" "$twice"); else large+=("$f"); fi
done
sheet() { # OUT TILE FILES...
  local dest=$1 tile=$2
  shift 2
  montage -background '#FBF4E6' -fill '#2F2A3A' -pointsize 12 -label '%f %wx%h' "$@" \
    -tile "$tile" -geometry '+12+12' "$dest"
}
sheet "$out/sheet-small.png" 6x "${small[@]}"
sheet "$out/sheet-large.png" 4x "${large[@]}"
echo "$out/sheet-small.png $out/sheet-large.png"
