#!/usr/bin/env bash
# Builds the screen saver and starts it with the configuration beside the built program,
# writing the built-in default there first when there is none. On a machine with no display it
# runs the saver on a virtual X server for about three seconds and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    ensure_packages "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}"
else
    ensure_packages "${BUILD_PACKAGES[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target mosaicDrift mosaicDrift-default-config

config=build/mosaicDrift.conf
if [ ! -e "$config" ]; then
    build/mosaicDrift-default-config "$config"
    echo "mosaicDrift: wrote the default configuration to $config"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/mosaicDrift /s
fi

source scripts/xvfb.sh
read -r width height < <(configured_size "$config")
start_xvfb "$width" "$height"
trap stop_xvfb EXIT

build/mosaicDrift /s &
saver=$!
sleep 3
screenshot=build/screenshot.png
import -window root "$screenshot"
xdotool key space
for _ in $(seq 50); do
    kill -0 "$saver" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$saver" 2>/dev/null; then
    kill -TERM "$saver"
fi
wait "$saver" || { echo "mosaicDrift: the saver ended with status $?" >&2; exit 1; }
echo "$PWD/$screenshot"
