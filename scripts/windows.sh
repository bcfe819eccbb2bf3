#!/usr/bin/env bash
# Builds the Windows screen saver on this Debian machine: installs the mingw-w64 cross compiler
# and wine, cross-builds SDL 1.2 once from Debian's source package (cached in build-windows/sdl),
# and builds build-windows/mosaicDrift.scr with SDL beside it (mosaicDrift-SDL.dll). The machine's apt setup is not
# changed: the source package is fetched through a private sources list made from the machine's
# own "deb" entries. The build is the "windows" preset (or the one named); its tests:
# ctest --preset windows.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
root=$PWD/build-windows
sdl=$root/sdl
mkdir -p "$root"

# Private apt lists with "deb-src" twins of the machine's "deb" entries.
make_source_lists() {
    local apt=$1 file
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial"
    : >"$apt/sources.list.d/deb-src.list"
    : >"$apt/sources.list.d/deb-src.sources"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$apt/sources.list.d/deb-src.list"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ { gsub(/Types:[^\n]*/, "Types: deb-src"); print }' \
            "$file" >>"$apt/sources.list.d/deb-src.sources"
    done
}

apt_private() {
    local apt=$1
    shift
    apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d" \
        -o Dir::State::Lists="$apt/lists" -o DPkg::Lock::Timeout=600 "$@"
}

# How SDL is built: reproducibly (no time stamp in the DLL, no build folder in what it holds).
# A build made another way is made again.
recipe="video only; -O2; no PE time stamp; build paths mapped to ."
if [ ! -f "$sdl/lib/libSDL.dll.a" ] || [ "$(cat "$sdl/recipe" 2>/dev/null)" != "$recipe" ]; then
    echo "mosaicDrift: building SDL 1.2 for Windows (once; a few minutes)" >&2
    work=$root/sdl-build
    rm -rf "$work" "$sdl"
    mkdir -p "$work"
    make_source_lists "$work/apt"
    apt_private "$work/apt" update >&2
    (cd "$work" && apt_private "$work/apt" source --download-only libsdl1.2 >&2)
    (cd "$work" && dpkg-source -x libsdl1.2_*.dsc source >/dev/null)
    (cd "$work/source" &&
        ./configure --host=x86_64-w64-mingw32 --prefix="$sdl" --disable-audio --disable-cdrom \
            --disable-joystick --disable-directx CFLAGS="-O2 -ffile-prefix-map=$work/source=." \
            LDFLAGS="-Wl,--no-insert-timestamp" >"$work/configure.log" 2>&1 &&
        make -j "$(nproc)" >"$work/make.log" 2>&1 &&
        make install >"$work/install.log" 2>&1) || {
        tail -20 "$work"/*.log >&2
        echo "mosaicDrift: SDL for Windows did not build (logs in $work)" >&2
        exit 1
    }
    mkdir -p "$sdl/share/licenses/SDL"
    cp "$work/source/COPYING" "$sdl/share/licenses/SDL/COPYING"
    echo "$recipe" >"$sdl/recipe"
    rm -rf "$work"
fi

# The "windows" preset by default; scripts/release.sh asks for "windows-release".
preset=${1:-windows}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
