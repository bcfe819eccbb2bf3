#!/usr/bin/env bash
# The saver's frames on a virtual X server of 1024 x 768 (no GPU), for both SDL runtimes and
# the runtime settings that change what a frame costs: frames per second and the CPU time of
# the saver and the X server per presented frame. SECONDS (default 5) per setting.
#
#   scripts/display-bench.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}"
seconds=${1:-5}

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target display_bench >/dev/null

source scripts/xvfb.sh
trap stop_xvfb EXIT
start_xvfb 1024 768
config=$(mktemp)
trap 'rm -f "$config"; stop_xvfb' EXIT
classic=$(scripts/classic-sdl.sh)

measure() {
    local label=$1 mosaic=$2
    shift 2
    printf '%-58s' "$label, $mosaic:"
    env "$@" build/bench/display_bench "$config" "$seconds" "$XVFB_PID"
}

for mosaic in "64x48 tiles" "one pixel per tile"; do
    case $mosaic in
    "64x48 tiles") printf 'xRes = 1024\nyRes = 768\nbpp = 32\nrows = 48\ncols = 64\nspeed = 100\n' >"$config" ;;
    *) printf 'xRes = 1024\nyRes = 768\nbpp = 32\nrows = 768\ncols = 1024\nspeed = 100\n' >"$config" ;;
    esac
    # The saver sets each of these only when the user has not: here they are all set.
    measure "default runtime, OpenGL, unpaced (the runtime's own)" "$mosaic" SDL_RENDER_DRIVER=opengl SDL12COMPAT_SYNC_TO_VBLANK=0
    measure "default runtime, OpenGL, vblank sync" "$mosaic" SDL_RENDER_DRIVER=opengl SDL12COMPAT_SYNC_TO_VBLANK=1
    measure "default runtime, software renderer, unpaced" "$mosaic" SDL_RENDER_DRIVER=software SDL12COMPAT_SYNC_TO_VBLANK=0
    measure "default runtime, software, vblank sync (the saver's)" "$mosaic" SDL_RENDER_DRIVER=software SDL12COMPAT_SYNC_TO_VBLANK=1
    measure "classic runtime" "$mosaic" LD_LIBRARY_PATH="$classic"
done
