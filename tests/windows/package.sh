#!/usr/bin/env bash
# The Windows files as a user gets them: cpack -G ZIP in the Windows build folder gives a zip of
# under 1.5 MB with the screen saver and SDL (under the saver's own name, never SDL.dll)
# stripped, the default configuration (CR LF), a short Windows README, the licence and SDL's;
# the screen saver carries its own icon, manifest, description and version. cpack -G NSIS gives
# an installer of two ways, each silent here. For the user alone (/S, /S /CURRENTUSER, /D=), without
# administrator rights, with the default configuration beside the screen saver so that the first
# start runs it. For every user (/S /ALLUSERS), the screen saver and SDL in the 64-bit System32
# and nothing else of ours in the system folders, the default for every user in %ProgramData%,
# from which the saver there starts each user's own file. Each sets the installing user's screen
# saver (unless /KEEPSCREENSAVER), lists itself with the program's icon among the programs of its
# users, keeps every configuration through a new install, and has an uninstaller that takes back
# all it made, a reset's copy of the configuration too, and puts back the screen saver it
# replaced.
set -euo pipefail
build=$1
source_dir=$2
# What the installers may have left when a check failed goes with the test, so that the next
# run starts from a prefix without it.
take_back_installs() {
    local drive=$WINEPREFIX/drive_c key
    wineserver -k 2>/dev/null || true
    rm -rf "$drive/windows/system32/mosaicDrift.scr" "$drive/windows/system32/mosaicDrift-SDL.dll" \
        "$drive/Program Files/mosaicDrift" "$drive/ProgramData/mosaicDrift" "$drive/MySaver" \
        "$drive/users/"*/AppData/Local/Programs/mosaicDrift "$drive/users/"*/AppData/Roaming/mosaicDrift
    for key in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\mosaicDrift' \
        'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\mosaicDrift'; do
        "$source_dir/scripts/wine-run.sh" reg delete "$key" /f >/dev/null 2>&1 || true
    done
    wineserver -k 2>/dev/null || true
}
source "$source_dir/tests/windows/common.sh"
scratch_folder work "$build/package-test.XXXXXX"
test_label="windows package"
export WINEPREFIX=${WINEPREFIX:-$build/wine}
version=$(sed -n 's/^project(mosaicDrift VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")

(cd "$work" && cpack -G ZIP --config "$build/CPackConfig.cmake" >/dev/null)
zip=$work/mosaicDrift-$version-windows-x64.zip
[ -f "$zip" ] || fail "no zip named for version $version: $(ls "$work")"
[ "$(stat -c %s "$zip")" -lt 1572864 ] || fail "the zip is $(stat -c %s "$zip") bytes, not under 1.5 MB"
unzip -q "$zip" -d "$work/unpacked"
top=$work/unpacked/mosaicDrift-$version-windows-x64
for file in mosaicDrift.scr mosaicDrift-SDL.dll mosaicDrift.conf README-Windows.txt LICENSE.txt SDL-LICENSE.txt; do
    [ -s "$top/$file" ] || fail "the zip lacks $file"
done
[ ! -e "$top/SDL.dll" ] || fail "the zip carries a DLL named SDL.dll"
[ "$(x86_64-w64-mingw32-objdump -p "$top/mosaicDrift.scr" | awk '/DLL Name: .*SDL/ { print $3 }')" = mosaicDrift-SDL.dll ] \
    || fail "the screen saver does not load SDL as mosaicDrift-SDL.dll"
cmp -s "$top/mosaicDrift.conf" "$build/package/mosaicDrift.conf" || fail "the configuration is not the CR LF default"
grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$top/SDL-LICENSE.txt" || fail "SDL's licence is not the LGPL text"
grep -q "^MIT License" "$top/LICENSE.txt" || fail "the licence is not the MIT text"

objdump=x86_64-w64-mingw32-objdump
for file in mosaicDrift.scr mosaicDrift-SDL.dll; do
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

# The installer, run silently under wine.
(cd "$work" && cpack -G NSIS --config "$build/CPackConfig.cmake" >/dev/null)
installer=$work/mosaicDrift-$version-windows-x64.exe
[ -f "$installer" ] || fail "no installer named for version $version: $(ls "$work")"
# Administrators are asked to raise its rights; other users run it as they are.
grep -q 'RequestExecutionLevel highest' "$work/_CPack_Packages/win64/NSIS/project.nsi" \
    || fail "the installer does not ask administrators for their rights"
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
user=$(run_wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
drive=$WINEPREFIX/drive_c
query() {
    run_wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { $1 = $2 = ""; sub(/^ +/, ""); print }'
}
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\mosaicDrift'
desktop_key='HKCU\Control Panel\Desktop'
# ARGUMENTS: the installer or an uninstaller, silent, and waited for to its end: an uninstaller
# runs on from a copy of itself, which only the wine server's end shows.
install() {
    local said
    said=$(run_wine "$@" 2>&1) || fail "$* failed with status $?: $said"
    [[ "$1" != *Uninstall.exe ]] || wineserver -w
}
# What of ours lies in the system folders, one path a line.
ours_in_system_folders() {
    find "$drive/windows" -maxdepth 2 \( -iname '*mosaic*' -o -iname 'sdl*.dll' -o -iname 'stdout.txt' -o -iname 'stderr.txt' \) \
        -printf '%P\n' | sort | tr '\n' ' '
}
# Every wine program from here on shares one display (a wine server started without one keeps
# the programs that join it from showing windows).
wineserver -k 2>/dev/null || true
start_xvfb 1024 768
at_exit take_back_installs
[ -z "$(ours_in_system_folders)" ] || fail "the prefix holds files of ours before any install: $(ours_in_system_folders)"

echo "== for the user alone: /S"
target="$drive/users/$user/AppData/Local/Programs/mosaicDrift"
installed='C:\users\'"$user"'\AppData\Local\Programs\mosaicDrift'
install "$installer" /S
for file in mosaicDrift.scr mosaicDrift-SDL.dll README-Windows.txt LICENSE.txt SDL-LICENSE.txt Uninstall.exe; do
    [ -s "$target/$file" ] || fail "the installer did not install $file in $target"
done
cmp -s "$target/mosaicDrift.conf" "$build/package/mosaicDrift.conf" || fail "the installer did not put the defaults beside the program"
[ -z "$(ours_in_system_folders)" ] || fail "the install for the user alone put files in the system folders: $(ours_in_system_folders)"
[ "$(query "$desktop_key" SCRNSAVE.EXE)" = "$installed"'\mosaicDrift.scr' ] \
    || fail "the installer did not set the screen saver: $(query "$desktop_key" SCRNSAVE.EXE)"
[ "$(query "HKCU\\$uninstall_key" DisplayIcon)" = "$installed"'\mosaicDrift.scr,0' ] \
    || fail "the uninstall entry's icon is not the program's: $(query "HKCU\\$uninstall_key" DisplayIcon)"
[ "$(query "HKCU\\$uninstall_key" DisplayVersion)" = "$version" ] || fail "the uninstall entry lacks the version"
[ -z "$(query "HKLM\\$uninstall_key" DisplayName)" ] || fail "the install for the user alone is listed for every user"
# The first start after installing runs the saver: the default mosaic, no message box.
expect_saver_tiles "$work" 48 64 1000 run_wine "$target/mosaicDrift.scr"
[ -z "$(xdotool search --name '^Error$' 2>/dev/null)" ] || fail "the first start showed an error box"
# Installing again keeps what the user made of the configuration; the way's switch in any case.
printf 'xRes = 800\r\n' >"$target/mosaicDrift.conf"
install "$installer" /S /currentuser
[ "$(cat "$target/mosaicDrift.conf")" = $'xRes = 800\r' ] || fail "installing again replaced the user's configuration"
# The uninstaller leaves a screen-saver setting that names another saver as it is.
run_wine reg add "$desktop_key" /v SCRNSAVE.EXE /d 'C:\windows\system32\other.scr' /f >/dev/null 2>&1
install "$target/Uninstall.exe" /S
sleep 1
[ ! -e "$target" ] || fail "the uninstaller left $(ls -A "$target")"
[ "$(query "$desktop_key" SCRNSAVE.EXE)" = 'C:\windows\system32\other.scr' ] || fail "the uninstaller took another saver's setting"
[ -z "$(query "HKCU\\$uninstall_key" DisplayName)" ] || fail "the uninstaller left its entry"

echo "== the screen saver it replaces comes back; /KEEPSCREENSAVER leaves it; a reset's copy goes too"
run_wine reg add "$desktop_key" /v SCRNSAVE.EXE /d 'C:\windows\system32\before.scr' /f >/dev/null 2>&1
run_wine reg add "$desktop_key" /v ScreenSaveActive /d 0 /f >/dev/null 2>&1
install "$installer" /S /KEEPSCREENSAVER
[ "$(query "$desktop_key" SCRNSAVE.EXE)" = 'C:\windows\system32\before.scr' ] \
    || fail "/KEEPSCREENSAVER changed the screen saver: $(query "$desktop_key" SCRNSAVE.EXE)"
[ "$(query "$desktop_key" ScreenSaveActive)" = 0 ] || fail "/KEEPSCREENSAVER turned the screen saver on"
install "$target/Uninstall.exe" /S
sleep 1
[ "$(query "$desktop_key" SCRNSAVE.EXE)" = 'C:\windows\system32\before.scr' ] || fail "the uninstaller changed a saver it never chose"
install "$installer" /S
[ "$(query "$desktop_key" SCRNSAVE.EXE)" = "$installed"'\mosaicDrift.scr' ] || fail "the installer did not choose mosaicDrift"
[ "$(query "$desktop_key" ScreenSaveActive)" = 1 ] || fail "the installer did not turn the screen saver on"
# A reset keeps the old file beside the program; the uninstaller, run as it runs its copy of
# itself to see its status, takes it too and has nothing left for the next start of Windows.
printf 'xRes = 800\r\n' >"$target/mosaicDrift.conf.bak"
cp "$target/Uninstall.exe" "$work/uninstall-copy.exe"
status=0
said=$(run_wine "$work/uninstall-copy.exe" /S "_?=$installed" 2>&1) || status=$?
[ "$status" = 0 ] || fail "an uninstall with nothing in use ended with status $status: $said"
[ ! -e "$target" ] || fail "the uninstaller left $(ls -A "$target")"
[ "$(query "$desktop_key" SCRNSAVE.EXE)" = 'C:\windows\system32\before.scr' ] \
    || fail "the uninstaller did not put back the screen saver it replaced: $(query "$desktop_key" SCRNSAVE.EXE)"
[ "$(query "$desktop_key" ScreenSaveActive)" = 0 ] || fail "the uninstaller did not put back ScreenSaveActive"
run_wine reg delete "$desktop_key" /v SCRNSAVE.EXE /f >/dev/null 2>&1 || true

echo "== for the user alone, in a folder of the user's choice: /S /D="
install "$installer" /S '/D=C:\MySaver'
[ -s "$drive/MySaver/mosaicDrift.scr" ] || fail "/D= did not choose the folder: $(ls "$drive")"
[ "$(query "$desktop_key" SCRNSAVE.EXE)" = 'C:\MySaver\mosaicDrift.scr' ] || fail "/D= did not set the screen saver"
install "$drive/MySaver/Uninstall.exe" /S
sleep 1
[ ! -e "$drive/MySaver" ] || fail "the uninstaller left $(ls -A "$drive/MySaver")"
[ -z "$(query "$desktop_key" SCRNSAVE.EXE)" ] || fail "the uninstaller left the setting"

echo "== an uninstaller whose own file stays in use: the rest goes, the file and its folder at the next start"
install "$installer" /S
# Held longer than the uninstaller tries (ten seconds), as a process that has not ended holds it.
"$source_dir/scripts/wine-run.sh" "$build/tests/windows/hold_file.exe" "$installed"'\Uninstall.exe' 40 >"$work/held" &
holder=$!
for _ in $(seq 300); do grep -q held "$work/held" 2>/dev/null && break; sleep 0.1; done
grep -q held "$work/held" || fail "Uninstall.exe could not be held"
# Run as the uninstaller runs its copy of itself, to see its status: from elsewhere, told where.
cp "$target/Uninstall.exe" "$work/uninstall-copy.exe"
status=0
run_wine "$work/uninstall-copy.exe" /S "_?=$installed" >/dev/null 2>&1 || status=$?
# 3010 (ERROR_SUCCESS_REBOOT_REQUIRED), of which wine hands a Unix parent the low eight bits.
[ "$status" = $((3010 % 256)) ] || fail "an uninstall that left files for the next start ended with status $status, not 3010"
[ "$(ls -A "$target")" = Uninstall.exe ] || fail "the uninstaller left more than its own file: $(ls -A "$target")"
pending=$(run_wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
    2>/dev/null | tr -d '\r')
grep -qiF 'mosaicDrift\Uninstall.exe' <<<"$pending" || fail "Uninstall.exe is not removed at the next start: $pending"
grep -qiE 'Programs\\mosaicDrift(\\)?\\0' <<<"$pending" || fail "its folder is not removed at the next start: $pending"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
wineserver -k 2>/dev/null || true
run_wine reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations /f \
    >/dev/null 2>&1 || true
rm -rf "$target"

echo "== for every user: /S /ALLUSERS"
programs="$drive/Program Files/mosaicDrift"
common="$drive/ProgramData/mosaicDrift"
own="$drive/users/$user/AppData/Roaming/mosaicDrift/mosaicDrift.conf"
install "$installer" /S /ALLUSERS
[ "$(ours_in_system_folders)" = "system32/mosaicDrift-SDL.dll system32/mosaicDrift.scr " ] \
    || fail "the system folders do not hold the saver and its SDL alone: $(ours_in_system_folders)"
cmp -s "$drive/windows/system32/mosaicDrift.scr" "$top/mosaicDrift.scr" || fail "System32's saver is not the one shipped"
cmp -s "$common/mosaicDrift.conf" "$build/package/mosaicDrift.conf" || fail "no default for every user in %ProgramData%"
for file in README-Windows.txt LICENSE.txt SDL-LICENSE.txt Uninstall.exe; do
    [ -s "$programs/$file" ] || fail "the installer did not install $file in $programs"
done
[ "$(ls "$programs" | wc -l)" -eq 4 ] || fail "$programs holds more than its four files: $(ls "$programs")"
[ "$(query "HKLM\\$uninstall_key" DisplayIcon)" = 'C:\windows\system32\mosaicDrift.scr,0' ] \
    || fail "the entry for every user does not show the saver's icon: $(query "HKLM\\$uninstall_key" DisplayIcon)"
[ "$(query "HKLM\\$uninstall_key" UninstallString)" = '"C:\Program Files\mosaicDrift\Uninstall.exe"' ] \
    || fail "the entry for every user lacks its uninstaller: $(query "HKLM\\$uninstall_key" UninstallString)"
[ -z "$(query "HKCU\\$uninstall_key" DisplayName)" ] || fail "the install for every user is listed for the user alone"
[ "$(query "$desktop_key" SCRNSAVE.EXE)" = 'C:\windows\system32\mosaicDrift.scr' ] \
    || fail "the installer did not set the screen saver: $(query "$desktop_key" SCRNSAVE.EXE)"
# The switches that select nothing, as the screen-saver dialog sends /p each time it opens,
# read, write and make nothing: the user's own folder is not made.
rm -rf "$(dirname "$own")"
for switch in "/p 1234" /x; do
    # shellcheck disable=SC2086
    (cd "$work" && run_wine "$drive/windows/system32/mosaicDrift.scr" $switch) || fail "$switch ended with status $?"
    [ ! -e "$(dirname "$own")" ] || fail "$switch made the user's configuration folder"
done
# The saver in System32 runs from there, from the default for every user, and writes nothing
# beside itself (wine lets every user write there): /c starts the user's own file as its copy.
expect_saver_tiles "$work" 48 64 1000 run_wine "$drive/windows/system32/mosaicDrift.scr"
expect_display_pace "$work" run_wine "$drive/windows/system32/mosaicDrift.scr"
[ ! -e "$own" ] || fail "the first start for every user made a file of the user's own"
(cd "$work" && run_wine "$drive/windows/system32/mosaicDrift.scr" /c) || fail "/c from System32 ended with status $?"
window "mosaicDrift.conf" >/dev/null || fail "/c from System32 opened no window naming mosaicDrift.conf"
# The copy is made before the editor starts; the editor goes with its wine server.
wineserver -k
cmp -s "$own" "$common/mosaicDrift.conf" || fail "/c from System32 did not start the user's own file from the default"
[ "$(ours_in_system_folders)" = "system32/mosaicDrift-SDL.dll system32/mosaicDrift.scr " ] \
    || fail "the saver in System32 wrote beside itself: $(ours_in_system_folders)"
# Installing again keeps the user's file and an administrator's change to the default.
printf 'xRes = 800\r\n' >"$own"
printf '# ours\r\n' >>"$common/mosaicDrift.conf"
install "$installer" /S /allusers
[ "$(cat "$own")" = $'xRes = 800\r' ] || fail "installing again replaced the user's configuration"
[ "$(tail -1 "$common/mosaicDrift.conf")" = $'# ours\r' ] || fail "installing again replaced the default for every user"
install "$programs/Uninstall.exe" /S
sleep 1
[ -z "$(ours_in_system_folders)" ] || fail "the uninstaller left $(ours_in_system_folders)"
[ ! -e "$programs" ] || fail "the uninstaller left $(ls -A "$programs")"
[ ! -e "$common" ] || fail "the uninstaller left $(ls -A "$common")"
[ -z "$(query "HKLM\\$uninstall_key" DisplayName)" ] || fail "the uninstaller left its entry for every user"
[ -z "$(query "$desktop_key" SCRNSAVE.EXE)" ] || fail "the uninstaller left the setting"
[ "$(cat "$own")" = $'xRes = 800\r' ] || fail "the uninstaller took the user's own configuration"
rm -rf "$(dirname "$own")"
echo "windows package: $(basename "$installer") installs for the user alone and for every user, sets the screen saver, and uninstalls"
