#!/usr/bin/env bash
# What ./run.sh does on a machine without a display: the saver with the default configuration
# on a virtual X server for about three seconds, a screenshot, a key press to end it. The
# screenshot must show the mosaic at the configured size: many colours, not a blank screen.
set -euo pipefail
source_dir=$1
program=$2
default_config=$3
source "$source_dir/scripts/xvfb.sh"
scratch_folder work "${TMPDIR:-/tmp}/headless.XXXXXX"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

cp "$program" "$work/mosaicDrift"
"$default_config" "$work/mosaicDrift.conf"
# The default, and a size whose values carry comments, which the program reads as it reads every
# value (the whole number a value starts with): the virtual screen is made that size.
for size in "1024 768" "800 600"; do
    read -r want_width want_height <<<"$size"
    sed -i -e "s/^xRes *=.*/xRes = $want_width # wide/" -e "s/^yRes *=.*/yRes = $want_height # high/" \
        "$work/mosaicDrift.conf"
    capture_saver "$work/mosaicDrift" "$work/screenshot.png" "$default_config"
    read -r width height colours < <(convert "$work/screenshot.png" -format '%w %h %k\n' info:)
    echo "screenshot: ${width}x${height}, $colours colours"
    [ "$width" = "$want_width" ] && [ "$height" = "$want_height" ] || { echo "wrong size, not $size" >&2; exit 1; }
    [ "$colours" -gt 1000 ] || { echo "the screenshot does not show the mosaic" >&2; exit 1; }
done
