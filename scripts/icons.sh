#!/usr/bin/env bash
# Draws the application icon's PNG sizes from icons/kavrin.svg (committed next to it). Needs
# rsvg-convert (Debian package librsvg2-bin). Run after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/../icons"
command -v rsvg-convert > /dev/null || { echo "rsvg-convert missing: apt-get install librsvg2-bin" >&2; exit 1; }
draw() { rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio kavrin.svg --output "$2"; }
draw 32 32x32.png
draw 128 128x128.png
draw 256 128x128@2x.png
echo "drew 32x32.png, 128x128.png, 128x128@2x.png"
