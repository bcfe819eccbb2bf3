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

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mosaicDrift mosaicDrift-default-config

config=build/mosaicDrift.conf
if [ ! -e "$config" ]; then
    build/mosaicDrift-default-config "$config"
    echo "mosaicDrift: wrote the default configuration to $config"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/mosaicDrift /s
fi

source scripts/xvfb.sh
capture_saver build/mosaicDrift build/screenshot.png build/mosaicDrift-default-config
echo "$PWD/build/screenshot.png"
