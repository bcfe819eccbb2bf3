#!/usr/bin/env bash
# Makes the README's pictures from real runs of the default configuration under Xvfb:
# docs/mosaicDrift.gif (three seconds of the saver moving on 1024 x 768, at half size) and
# docs/two-monitors.png (a screen of two such monitors, each covered by a saver of its own, at
# half size).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/xvfb.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" x11-xserver-utils

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mosaicDrift mosaicDrift-default-config

scratch_folder work "$PWD/build/screenshot.XXXXXX"
saver=""
end_saver() { [ -z "$saver" ] || kill "$saver" 2>/dev/null || true; }
at_exit end_saver
cp build/mosaicDrift "$work/"
build/mosaicDrift-default-config "$work/mosaicDrift.conf"
unset WAYLAND_DISPLAY

# Starts the saver on the virtual display and waits until its colours show.
start_saver() {
    "$work/mosaicDrift" /s &
    saver=$!
    for _ in $(seq 100); do
        [ "$(import -window root -format '%k' info:)" -gt 1000 ] && return 0
        sleep 0.1
    done
    echo "mosaicDrift: the saver did not show its mosaic" >&2
    exit 1
}
end_saver() {
    kill -TERM "$saver"
    wait "$saver"
    saver=""
    stop_xvfb
}

# Moving: a frame every eighth of a second, halved by taking every other pixel (the tiles are 16
# pixels, so they stay sharp), with only what changed kept from one frame to the next (under 1 MB).
start_xvfb 1024 768
start_saver
mkdir "$work/frames"
for frame in $(seq -w 1 24); do
    xwd -root -silent >"$work/frames/$frame.xwd"
    sleep 0.125
done
end_saver
# One palette for every frame, without dithering, keeps each tile one colour from frame to frame.
convert "$work/frames/01.xwd" -sample 50% +dither -colors 256 -unique-colors "$work/palette.gif"
convert -delay 12 -loop 0 "$work"/frames/*.xwd -sample 50% +dither -remap "$work/palette.gif" \
    -layers OptimizeTransparency docs/mosaicDrift.gif

# Two monitors side by side, each with a saver of its own.
start_xvfb 2048 768
xrandr --setmonitor left 1024/271x768/203+0+0 screen >/dev/null
xrandr --setmonitor right 1024/271x768/203+1024+0 none >/dev/null
start_saver
sleep 1
import -window root "$work/two-monitors.png"
convert "$work/two-monitors.png" -sample 50% docs/two-monitors.png
end_saver
ls -l docs/mosaicDrift.gif docs/two-monitors.png
