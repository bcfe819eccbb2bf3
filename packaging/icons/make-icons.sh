#!/usr/bin/env bash
# Makes the program's icons from one mosaic of 4 x 4 tiles in colours of the kind the saver gives
# them: the scalable SVG and the PNGs of the hicolor theme (io.github.mosaicdrift.svg,
# hicolor/SIZExSIZE/io.github.mosaicdrift.png), and the Windows icon at the sizes Windows asks for
# (../windows/mosaicDrift.ico). Each size is drawn whole, so every tile keeps its edges. Run by
# hand when the icon changes (it needs ImageMagick); the icons themselves are kept here.
set -euo pipefail
cd "$(dirname "$0")"
name=io.github.mosaicdrift
colours=(
    "#8a2ef1" "#e1266c" "#2fc4a0" "#f0b31a"
    "#1f7ae0" "#fe7d3d" "#69d24b" "#c0307a"
    "#34a9d8" "#f25c2f" "#8bd6ef" "#5b3fc0"
    "#e8d23a" "#2b8f5e" "#d94fd0" "#4a6de8"
)
theme_sizes=(16 32 48 64 128 256)
windows_sizes=(256 48 32 16)

{
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 4 4" shape-rendering="crispEdges">'
    for i in "${!colours[@]}"; do
        echo "  <rect x=\"$((i % 4))\" y=\"$((i / 4))\" width=\"1\" height=\"1\" fill=\"${colours[$i]}\"/>"
    done
    echo '</svg>'
} >"$name.svg"

# SIZE, FILE: the mosaic drawn at SIZE x SIZE pixels, without the time stamps that would change
# the file at every run.
draw() {
    local size=$1 tile=$(($1 / 4)) rects=() i x y
    for i in "${!colours[@]}"; do
        x=$((i % 4 * tile)) y=$((i / 4 * tile))
        rects+=(-fill "${colours[$i]}" -draw "rectangle $x,$y $((x + tile - 1)),$((y + tile - 1))")
    done
    /usr/bin/convert -size "${size}x${size}" xc:black "${rects[@]}" -define png:exclude-chunks=date,time "$2"
}
for size in "${theme_sizes[@]}"; do
    mkdir -p "hicolor/${size}x${size}"
    draw "$size" "hicolor/${size}x${size}/$name.png"
done
windows_images=()
for size in "${windows_sizes[@]}"; do windows_images+=("hicolor/${size}x${size}/$name.png"); done
/usr/bin/convert "${windows_images[@]}" ../windows/mosaicDrift.ico
