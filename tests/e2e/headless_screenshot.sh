#!/usr/bin/env bash
# What ./run.sh does on a machine without a display: the saver with the default configuration
# on a virtual X server for about three seconds, a screenshot, a key press to end it. The
# screenshot must show the mosaic: many colours, not a blank screen.
set -euo pipefail
source_dir=$1
program=$2
default_config=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/headless.XXXXXX")
source "$source_dir/scripts/xvfb.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER

cp "$program" "$work/mosaicDrift"
"$default_config" "$work/mosaicDrift.conf"
capture_saver "$work/mosaicDrift" "$work/screenshot.png"
read -r width height colours < <(convert "$work/screenshot.png" -format '%w %h %k\n' info:)
echo "screenshot: ${width}x${height}, $colours colours"
[ "$width" = 1024 ] && [ "$height" = 768 ] || { echo "wrong size" >&2; exit 1; }
[ "$colours" -gt 1000 ] || { echo "the screenshot does not show the mosaic" >&2; exit 1; }
