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
cmp -s "$work/unpacked/$top/mosaicDrift.conf" "$build/package/mosaicDrift.conf" || fail "the configuration is not the CR LF default"
grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$work/unpacked/$top/SDL-LICENSE.txt" || fail "SDL's licence is not the LGPL text"
echo "windows package: $(basename "$zip"): $(ls "$work/unpacked/$top" | tr '\n' ' ')"

# The installer, run silently under wine: the files in Program Files (without a configuration
# there, which the user could not write), the user's screen saver set, and both undone by the
# uninstaller.
(cd "$work" && cpack -G NSIS --config "$build/CPackConfig.cmake" >/dev/null)
installer=$(ls "$work"/mosaicDrift-*-windows-x64.exe)
run_wine() { "$(dirname "$0")/../../scripts/wine-run.sh" "$@"; }
export WINEPREFIX=${WINEPREFIX:-$build/wine}
target="$WINEPREFIX/drive_c/Program Files/mosaicDrift"
setting() { run_wine reg query 'HKCU\Control Panel\Desktop' /v SCRNSAVE.EXE 2>/dev/null | tr -d '\r' | awk '/SCRNSAVE.EXE/ { $1 = $2 = ""; sub(/^ +/, ""); print }'; }
run_wine "$installer" /S || fail "the installer failed"
wineserver -w
for file in mosaicDrift.scr SDL.dll README-Windows.txt SDL-LICENSE.txt; do
    [ -s "$target/$file" ] || fail "the installer did not install $file"
done
[ ! -e "$target/mosaicDrift.conf" ] || fail "the installer left a configuration in Program Files"
[ "$(setting)" = 'C:\Program Files\mosaicDrift\mosaicDrift.scr' ] || fail "the installer did not set the screen saver: $(setting)"
run_wine "$target/Uninstall.exe" /S || fail "the uninstaller failed"
wineserver -w
sleep 1
[ ! -e "$target/mosaicDrift.scr" ] || fail "the uninstaller left the screen saver"
[ -z "$(setting)" ] || fail "the uninstaller left the setting: $(setting)"
echo "windows package: $(basename "$installer") installs, sets the screen saver, and uninstalls"
