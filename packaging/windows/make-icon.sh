#!/usr/bin/env bash
# Makes mosaicDrift.ico, the program's icon on Windows: a mosaic of 4 x 4 tiles in colours of
# the kind the saver gives them, at the sizes Windows asks for. Run by hand when the icon
# changes; the icon itself is kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"
colours=(
    "#8a2ef1" "#e1266c" "#2fc4a0" "#f0b31a"
    "#1f7ae0" "#fe7d3d" "#69d24b" "#c0307a"
    "#34a9d8" "#f25c2f" "#8bd6ef" "#5b3fc0"
    "#e8d23a" "#2b8f5e" "#d94fd0" "#4a6de8"
)
draw=()
for i in "${!colours[@]}"; do
    x=$((i % 4 * 64)) y=$((i / 4 * 64))
    draw+=(-fill "${colours[$i]}" -draw "rectangle $x,$y $((x + 63)),$((y + 63))")
done
convert -size 256x256 xc:black "${draw[@]}" -define png:exclude-chunks=date,time \
    -define icon:auto-resize=256,48,32,16 mosaicDrift.ico
