#!/usr/bin/env bash
# Draws the launcher's icons (a green gem on a dark tile) with ImageMagick.
# The PNG files beside this script are its output, kept in the repository.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
convert -size 512x512 gradient:'#58d68d'-'#1e7f4f' \
  \( -size 512x512 xc:black -fill white -draw 'polygon 256,72 440,256 256,440 72,256' \) \
  -alpha off -compose CopyOpacity -composite "$tmp/gem.png"
convert -size 512x512 xc:none -fill '#0f1512' -draw 'roundrectangle 16,16 496,496 96,96' \
  "$tmp/gem.png" -compose Over -composite \
  -fill '#0f1512' -draw 'polygon 256,168 344,256 256,344 168,256' \
  -fill '#f5c542' -draw 'polygon 256,212 300,256 256,300 212,256' "$tmp/master.png"
for s in 32 128; do convert "$tmp/master.png" -resize ${s}x${s} -strip PNG32:${s}x${s}.png; done
convert "$tmp/master.png" -resize 256x256 -strip PNG32:128x128@2x.png
convert "$tmp/master.png" -resize 44x44 -strip PNG32:tray.png
convert "$tmp/master.png" -define icon:auto-resize=256,64,48,32,24,16 icon.ico
