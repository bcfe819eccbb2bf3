#!/usr/bin/env bash
# Makes docs/screenshot.png from a real run of the default configuration under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/xvfb.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}"

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mosaicDrift mosaicDrift-default-config

work=$(mktemp -d "$PWD/build/screenshot.XXXXXX")
trap 'stop_xvfb; rm -rf "$work"' EXIT
cp build/mosaicDrift "$work/"
build/mosaicDrift-default-config "$work/mosaicDrift.conf"
unset WAYLAND_DISPLAY
capture_saver "$work/mosaicDrift" docs/screenshot.png
echo "$PWD/docs/screenshot.png"
