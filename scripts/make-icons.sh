#!/usr/bin/env bash
# Renders the program's icon (share/icons/hicolor/scalable/apps/agendix.svg) into the hicolor
# theme's fixed sizes with ImageMagick; the PNGs are committed, so a build needs none of this.
#
# usage: scripts/make-icons.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
svg="$root/share/icons/hicolor/scalable/apps/agendix.svg"
command -v convert >/dev/null || { echo "make-icons: ImageMagick convert is not installed" >&2; exit 2; }
for size in 16 22 24 32 48 64 128 256; do
    out="$root/share/icons/hicolor/${size}x${size}/apps/agendix.png"
    mkdir -p "$(dirname "$out")"
    # Drawn at its own size (the SVG is 48 units wide), not scaled down from a large bitmap.
    convert -background none -density $((96 * size / 48)) "$svg" -resize "${size}x${size}" \
        -depth 8 -strip "PNG32:$out"
done
