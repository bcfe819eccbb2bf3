#!/usr/bin/env bash
# Unpacks the classic SDL 1.2 runtime (Debian's libsdl1.2debian) into build/classic-sdl without
# installing it, and prints the folder to put on LD_LIBRARY_PATH: build/classic-sdl/lib, which
# the test presets "classic" and "sanitize-classic" use. The program is built against
# the default runtime (sdl12-compat); the same binary runs on either.
#
#   LD_LIBRARY_PATH=$(scripts/classic-sdl.sh) build/mosaicDrift /s
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
# The classic runtime's own dependencies, and what apt-get download needs.
ensure_packages libcaca0 libpulse0 libasound2 libx11-6 libxext6 apt >&2

target=build/classic-sdl
lib="$PWD/$target/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)"
if [ ! -e "$lib/libSDL-1.2.so.0" ]; then
    mkdir -p "$target"
    source scripts/at-exit.sh
    scratch_folder download
    chmod 755 "$download"
    download() { (cd "$download" && apt-get download -q libsdl1.2debian >&2); }
    with_package_lock download || { with_package_lock apt-get update -q >&2 && with_package_lock download; }
    dpkg-deb -x "$download"/libsdl1.2debian_*.deb "$target"
fi
ln -sfn "$lib" "$target/lib"
echo "$PWD/$target/lib"
