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
# The Windows program's icon: the PNG sizes in one .ico file.
python3 - <<'PY'
import struct
sizes = [16, 24, 32, 48, 64, 256]
images = [open(f"data/icons/{s}/kav.png", "rb").read() for s in sizes]
head = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
entries = b""
for size, png in zip(sizes, images):
    entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
    offset += len(png)
open("winui/kav.ico", "wb").write(head + entries + b"".join(images))
PY
