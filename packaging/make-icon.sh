#!/usr/bin/env bash
# Draws the Windows icon (kamplo-ic-test.ico, 16 to 48 pixels) with the shapes of
# kamplo-ic-test.svg, using ImageMagick's own drawing (no SVG renderer needed). Run it after
# changing the SVG; the .ico is kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 64x64 xc:none \
  -fill '#a6caf0' -stroke '#2b4f7a' -strokewidth 2.5 -draw 'roundrectangle 6,22 58,56 5,5' \
  -fill '#e8c35a' -stroke '#8a6a1c' -strokewidth 1.5 -draw 'roundrectangle 13,31 27,42 2,2' \
  -strokewidth 1 -draw 'line 20,31 20,42' -draw 'line 13,36.5 27,36.5' \
  -fill '#2b4f7a' -stroke none -draw 'roundrectangle 33,46 52,49 1.5,1.5' \
  -fill none -stroke '#2b4f7a' -strokewidth 2.5 -draw 'arc 40,10 56,22 200,340' -draw 'arc 43,7 53,15 200,340' \
  -fill '#2b4f7a' -stroke none -draw 'circle 48,18 50,18' \
  -define icon:auto-resize=48,32,16 kamplo-ic-test.ico
