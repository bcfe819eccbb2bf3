#!/usr/bin/env bash
# cpack -G ZIP in the Windows build folder gives a zip with the screen saver, SDL.dll, the
# default configuration (CR LF), a short Windows README and SDL's licence.
set -euo pipefail
build=$1
work=$(mktemp -d "$build/package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "windows package: $*" >&2; exit 1; }
(cd "$work" && cpack -G ZIP --config "$build/CPackConfig.cmake" >/dev/null)
zip=$(ls "$work"/mosaicDrift-*-windows-x64.zip)
unzip -q "$zip" -d "$work/unpacked"
top=$(ls "$work/unpacked")
for file in mosaicDrift.scr SDL.dll mosaicDrift.conf README-Windows.txt SDL-LICENSE.txt; do
    [ -s "$work/unpacked/$top/$file" ] || fail "the zip lacks $file"
done
[ "$(stat -c %s "$work/unpacked/$top/mosaicDrift.conf")" = 711 ] || fail "the configuration is not the CR LF default"
grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$work/unpacked/$top/SDL-LICENSE.txt" || fail "SDL's licence is not the LGPL text"
echo "windows package: $(basename "$zip"): $(ls "$work/unpacked/$top" | tr '\n' ' ')"
