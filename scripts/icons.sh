#!/usr/bin/env bash
# Draws the hicolor PNG sizes of the program's icon from data/icons/kav.svg.
# Run it after changing the drawing and commit the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --programs librsvg2-bin
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "data/icons/$size"
  rsvg-convert -w "$size" -h "$size" data/icons/kav.svg -o "data/icons/$size/kav.png"
done
