#!/usr/bin/env bash
# Draws wx.ico, the tray and window icon (a printer with a sheet of film),
# in 16, 32 and 48 pixels. Needs ImageMagick; the result is committed.
set -euo pipefail
cd "$(dirname "$0")/.."
convert -size 48x48 xc:none \
  -fill '#1f5fa8' -draw 'roundrectangle 1,1 46,46 9,9' \
  -fill white -draw 'rectangle 14,7 34,20' \
  -fill '#e8eef6' -draw 'roundrectangle 7,18 41,34 4,4' \
  -fill '#1f5fa8' -draw 'rectangle 12,26 36,28' \
  -fill white -draw 'rectangle 14,28 34,42' \
  -fill '#f0a020' -draw 'rectangle 17,32 31,34' -draw 'rectangle 17,37 27,39' \
  -define icon:auto-resize=48,32,16 wx.ico
