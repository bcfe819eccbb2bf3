#!/usr/bin/env bash
# The Windows files as a user gets them: cpack -G ZIP in the Windows build folder gives a zip of
# under 1.5 MB with the screen saver and SDL.dll stripped, the default configuration (CR LF), a
# short Windows README, the licence and SDL's; the screen saver carries its own icon, manifest,
# description and version. cpack -G NSIS gives an installer that installs for the user who runs
# it, without administrator rights, with the default configuration beside the screen saver so
# that the first start runs it, sets that user's screen saver, lists itself with the
# program's icon among the user's programs, and whose uninstaller takes all of it back.
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d "$build/package-test.XXXXXX")
trap 'wineserver -k 2>/dev/null || true; stop_xvfb; rm -rf "$work"' EXIT
source "$source_dir/tests/windows/common.sh"
test_label="windows package"
version=$(sed -n 's/^project(mosaicDrift VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")

(cd "$work" && cpack -G ZIP --config "$build/CPackConfig.cmake" >/dev/null)
zip=$work/mosaicDrift-$version-windows-x64.zip
[ -f "$zip" ] || fail "no zip named for version $version: $(ls "$work")"
[ "$(stat -c %s "$zip")" -lt 1572864 ] || fail "the zip is $(stat -c %s "$zip") bytes, not under 1.5 MB"
unzip -q "$zip" -d "$work/unpacked"
top=$work/unpacked/mosaicDrift-$version-windows-x64
for file in mosaicDrift.scr SDL.dll mosaicDrift.conf README-Windows.txt LICENSE.txt SDL-LICENSE.txt; do
    [ -s "$top/$file" ] || fail "the zip lacks $file"
done
cmp -s "$top/mosaicDrift.conf" "$build/package/mosaicDrift.conf" || fail "the configuration is not the CR LF default"
grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$top/SDL-LICENSE.txt" || fail "SDL's licence is not the LGPL text"
grep -q "^MIT License" "$top/LICENSE.txt" || fail "the licence is not the MIT text"

objdump=x86_64-w64-mingw32-objdump
for file in mosaicDrift.scr SDL.dll; do
    ! "$objdump" -h "$top/$file" | grep -q '\.debug_' || fail "$file keeps its debugging information"
    [ "$("$objdump" -p "$top/$file" | awk -F '\t+' '$1 == "Time/Date" { print $2 }')" = "Thu Jan  1 00:00:00 1970" ] \
        || fail "$file carries a build time in its PE header"
done
# The resources: icons and their group, the description string 1, the version and the manifest,
# each once (a second version resource would be the threads library's).
resources=$("$objdump" -p "$top/mosaicDrift.scr" | sed -n '/The .rsrc Resource Directory/,$p')
types=$(grep -oE '^0[0-9a-f]{2}   Entry: ID: 0x[0-9a-f]+' <<<"$resources" | awk '{ print $NF }' | tr '\n' ' ')
[ "$types" = "0x000003 0x000006 0x00000e 0x000010 0x000018 " ] \
    || fail "the resource types are not icon, string, icon group, version and manifest: $types"
texts=$(strings -el "$top/mosaicDrift.scr")
for text in "mosaicDrift screen saver" "$version" "Copyright the mosaicDrift authors (MIT licence)" "mosaicDrift.scr"; do
    grep -qxF "$text" <<<"$texts" || fail "the version resource lacks \"$text\""
done
! grep -qi "winpthreads" <<<"$texts" || fail "the threads library's version resource is still in the program"
manifest=$(strings "$top/mosaicDrift.scr" | sed -n '/<assembly/,/<\/assembly>/p')
for part in 'requestedExecutionLevel level="asInvoker"' 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' \
    '<dpiAwareness' '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8' \
    '<longPathAware' "version=\"$version.0\""; do
    grep -qF "$part" <<<"$manifest" || fail "the manifest lacks $part"
done
echo "windows package: $(basename "$zip"), $(stat -c %s "$zip") bytes: $(ls "$top" | tr '\n' ' ')"

# The installer, run silently under wine as the user: the files under %LOCALAPPDATA%\Programs
# with the default configuration beside the screen saver (the user's own: the first start runs
# the saver, a new install keeps it), the user's screen saver set, the uninstall entry with the
# program's icon; all undone by the uninstaller.
(cd "$work" && cpack -G NSIS --config "$build/CPackConfig.cmake" >/dev/null)
installer=$work/mosaicDrift-$version-windows-x64.exe
[ -f "$installer" ] || fail "no installer named for version $version: $(ls "$work")"
grep -q 'RequestExecutionLevel user' "$work/_CPack_Packages/win64/NSIS/project.nsi" \
    || fail "the installer asks for administrator rights"
# The program's icon: each of its images is in the screen saver and in the installer.
for file in "$top/mosaicDrift.scr" "$installer"; do
    /usr/bin/python3 - "$source_dir/packaging/windows/mosaicDrift.ico" "$file" <<'PY' || fail "$(basename "$file") lacks the program's icon"
import struct, sys
icon, program = (open(path, "rb").read() for path in sys.argv[1:])
count = struct.unpack_from("<H", icon, 4)[0]
for entry in range(count):
    size, offset = struct.unpack_from("<II", icon, 6 + 16 * entry + 8)
    if icon[offset:offset + size] not in program:
        sys.exit(1)
PY
done
run_wine() { "$source_dir/scripts/wine-run.sh" "$@"; }
export WINEPREFIX=${WINEPREFIX:-$build/wine}
user=$(run_wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
target="$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/mosaicDrift"
installed='C:\users\'"$user"'\AppData\Local\Programs\mosaicDrift'
query() {
    run_wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { $1 = $2 = ""; sub(/^ +/, ""); print }'
}
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\mosaicDrift'
# Every wine program from here on shares one display (a wine server started without one keeps
# the programs that join it from showing windows).
wineserver -k 2>/dev/null || true
start_xvfb 1024 768
said=$(run_wine "$installer" /S 2>&1) || fail "the installer failed: $said"
wineserver -w
for file in mosaicDrift.scr SDL.dll README-Windows.txt LICENSE.txt SDL-LICENSE.txt Uninstall.exe; do
    [ -s "$target/$file" ] || fail "the installer did not install $file in $target"
done
cmp -s "$target/mosaicDrift.conf" "$build/package/mosaicDrift.conf" || fail "the installer did not put the defaults beside the program"
[ "$(query 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)" = "$installed"'\mosaicDrift.scr' ] \
    || fail "the installer did not set the screen saver: $(query 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)"
[ "$(query "$uninstall_key" DisplayIcon)" = "$installed"'\mosaicDrift.scr,0' ] \
    || fail "the uninstall entry's icon is not the program's: $(query "$uninstall_key" DisplayIcon)"
[ "$(query "$uninstall_key" DisplayVersion)" = "$version" ] || fail "the uninstall entry lacks the version"
# The first start after installing runs the saver: the default mosaic, no message box.
expect_saver_tiles "$work" 48 64 1000 run_wine "$target/mosaicDrift.scr"
[ -z "$(xdotool search --name '^Error$' 2>/dev/null)" ] || fail "the first start showed an error box"
# Installing again keeps what the user made of the configuration.
printf 'xRes = 800\r\n' >"$target/mosaicDrift.conf"
said=$(run_wine "$installer" /S 2>&1) || fail "the second install failed: $said"
wineserver -w
[ "$(cat "$target/mosaicDrift.conf")" = $'xRes = 800\r' ] || fail "installing again replaced the user's configuration"
[ ! -e "$target/mosaicDrift.conf.kept" ] || fail "installing again left mosaicDrift.conf.kept"

said=$(run_wine "$target/Uninstall.exe" /S 2>&1) || fail "the uninstaller failed with status $?: $said"
wineserver -w
sleep 1
[ ! -e "$target/mosaicDrift.scr" ] || fail "the uninstaller left the screen saver"
[ -z "$(query 'HKCU\Control Panel\Desktop' SCRNSAVE.EXE)" ] || fail "the uninstaller left the setting"
[ -z "$(query "$uninstall_key" DisplayName)" ] || fail "the uninstaller left its entry"
echo "windows package: $(basename "$installer") installs for the user, sets the screen saver, and uninstalls"
