#!/usr/bin/env bash
# Makes the icon's PNGs for the hicolor theme from its drawings: the pixel
# drawing for 16 px, the small drawing for 22 to 32 px, the full one from
# 48 px up. The application's windows and the About box take the same PNGs.
# Run it after changing an SVG and commit the PNGs (rsvg-convert from
# Debian's librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 22 24 32 48 64 128 256; do
  source=kestrofon.svg
  [ "$size" -le 32 ] && source=kestrofon-small.svg
  [ "$size" -eq 16 ] && source=kestrofon-16.svg
  out="$here/hicolor/${size}x${size}/apps"
  mkdir -p "$out"
  rsvg-convert --width "$size" --height "$size" --output "$out/kestrofon.png" "$here/$source"
done
