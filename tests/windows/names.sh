#!/usr/bin/env bash
# The Windows screen saver in folders whose names lie outside ASCII and in folders with long
# paths, under wine on a virtual X server of 1024 x 768. In each folder the file beside the .scr
# is the one read (a screenshot shows its 8 x 6 tiles), the one a reset writes (the old file kept
# as .bak, the CR LF defaults, status 0) and the one /c opens; none goes to %APPDATA%. A user
# whose name lies outside ASCII, with the saver in a folder they may not write, gets their own
# file under %APPDATA%. Code pages: wine's default (1252) and Russian (1251, ru_RU.UTF-8).
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/windows/common.sh"
export WINEPREFIX=${WINEPREFIX:-$build/wine}
export WINEDEBUG=-all
begin_windows_test "windows names"
cp "$source_dir/scripts/wine-run.sh" "$work/"
run_wine() { "$work/wine-run.sh" "$@"; }
extra_cleanup() {
    [ ! -d "$work/user/wine" ] || "${as_nobody[@]}" \
        env WINEPREFIX="$work/user/wine" wineserver -k 2>/dev/null || true
}
defaults=$build/package/mosaicDrift.conf
small=$'xRes = 1024\r\nyRes = 768\r\nbpp = 32\r\ncols = 8\r\nrows = 6\r\nspeed = 100\r\n'
# Russian, for wine's code page 1251, compiled for this test alone.
mkdir -p "$work/locale"
localedef -i ru_RU -f UTF-8 "$work/locale/ru_RU.UTF-8" 2>/dev/null || true
[ -d "$work/locale/ru_RU.UTF-8" ] || fail "could not compile the ru_RU.UTF-8 locale"
export LOCPATH=$work/locale

# Runs the saver at FOLDER (a Unix path inside the prefix) through the runner given after it:
# the file there is read, reset and opened, and no file of the user's own is made. With
# STDOUT "yes", SDL's start-up code puts stdout.txt there too (it cannot past MAX_PATH).
check_folder() {
    local folder=$1 own=$2 stdout=$3 status=0 notepad
    shift 3
    local scr=$folder/mosaicDrift.scr
    printf '%s' "$small" >"$folder/mosaicDrift.conf"
    expect_saver_tiles "$work" 6 8 20 "$@" "$scr"

    printf 'xRes = 800\r\n' >"$folder/mosaicDrift.conf"
    reset_through_boxes "$work" "$@" "$scr"
    cmp -s "$folder/mosaicDrift.conf" "$defaults" || fail "$folder: the defaults were not written beside the .scr"
    [ "$(cat "$folder/mosaicDrift.conf.bak")" = $'xRes = 800\r' ] || fail "$folder: the old file was not kept as .bak"

    rm "$folder/mosaicDrift.conf"
    status=0
    (cd "$work" && "$@" "$scr" /c) || status=$?
    [ "$status" = 0 ] || fail "$folder: /c ended with status $status"
    cmp -s "$folder/mosaicDrift.conf" "$defaults" || fail "$folder: /c did not write the defaults beside the .scr"
    notepad=$(window 'mosaicDrift.conf') || fail "$folder: /c opened no window naming mosaicDrift.conf"
    xdotool windowclose "$notepad" 2>/dev/null || wineserver -k
    sleep 1
    [ ! -e "$own" ] || fail "$folder: a file of the user's own was made at $own"

    # SDL's start-up code, which asks for the folder in the ANSI code page (UTF-8 by the
    # manifest), puts a refused mode's line in stdout.txt there.
    [ "$stdout" = yes ] || return 0
    printf 'xRes = -5\r\nyRes = 768\r\nbpp = 32\r\ncols = 8\r\nrows = 6\r\nspeed = 100\r\n' >"$folder/mosaicDrift.conf"
    status=0
    (cd "$work" && "$@" "$scr" /s) || status=$?
    [ "$status" = 1 ] || fail "$folder: a refused mode ended with status $status"
    grep -q "^Can.t set video mode: " "$folder/stdout.txt" || fail "$folder: no stdout.txt with the refused mode's line beside the .scr"
    rm -f "$folder/stdout.txt" "$folder/stderr.txt"
}

own_root="$WINEPREFIX/drive_c/users/$(run_wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')/AppData/Roaming/mosaicDrift/mosaicDrift.conf"
for name in 'Économiseur' '保存' 'Пример'; do
    echo "== C:\\$name"
    folder=$WINEPREFIX/drive_c/$name
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$build/mosaicDrift.scr" "$build/mosaicDrift-SDL.dll" "$folder/"
    check_folder "$folder" "$own_root" yes run_wine
    rm -rf "$folder"
done

# A path just within MAX_PATH (260) and one past it: C:\ and folders of 49 characters, then
# one that brings the .scr's path ("\mosaicDrift.scr" is 16 characters) to the length wanted.
segment=$(printf 'd%.0s' $(seq 1 49))
long_folder() {
    local length=$1 windows=C: rest
    while [ $((${#windows} + 50 + 1 + 16)) -lt "$length" ]; do
        windows=$windows/$segment
    done
    rest=$((length - ${#windows} - 1 - 16))
    echo "$WINEPREFIX/drive_c${windows#C:}/$(printf 'e%.0s' $(seq 1 "$rest"))"
}
for length in 259 270; do
    echo "== a .scr whose path is $length characters"
    folder=$(long_folder "$length")
    windows_path="C:${folder#"$WINEPREFIX/drive_c"}/mosaicDrift.scr"
    [ "${#windows_path}" = "$length" ] || fail "the test's path is ${#windows_path} characters, not $length"
    mkdir -p "$folder"
    cp "$build/mosaicDrift.scr" "$build/mosaicDrift-SDL.dll" "$folder/"
    check_folder "$folder" "$own_root" "$([ "$length" -lt 260 ] && echo yes || echo no)" run_wine
    rm -rf "$WINEPREFIX/drive_c/$segment"
done

echo "== C:\\Пример under the Russian code page"
folder=$WINEPREFIX/drive_c/Пример
mkdir -p "$folder"
cp "$build/mosaicDrift.scr" "$build/mosaicDrift-SDL.dll" "$folder/"
wineserver -k 2>/dev/null || true
check_folder "$folder" "$own_root" yes env LANG=ru_RU.UTF-8 "$work/wine-run.sh"
wineserver -k 2>/dev/null || true
rm -rf "$folder"

if [ "$(id -u)" -eq 0 ]; then
    echo "== a user named Иван (Russian code page), the saver in a folder they may not write: their own file"
    shared=$work/Загрузки
    mkdir -p "$shared" "$work/user"
    cp "$build/mosaicDrift.scr" "$build/mosaicDrift-SDL.dll" "$shared/"
    chmod 555 "$shared"
    chown 65534:65534 "$work/user"
    as_ivan() {
        "${as_nobody[@]}" env HOME="$work/user" USER=Иван LOGNAME=Иван \
            LANG=ru_RU.UTF-8 WINEPREFIX="$work/user/wine" "$work/wine-run.sh" "$@"
    }
    reset_through_boxes "$work/user" as_ivan "$shared/mosaicDrift.scr"
    own="$work/user/wine/drive_c/users/Иван/AppData/Roaming/mosaicDrift/mosaicDrift.conf"
    cmp -s "$own" "$defaults" || fail "the defaults were not written to Иван's %APPDATA%\\mosaicDrift"
    [ ! -e "$shared/mosaicDrift.conf" ] || fail "a file appeared beside the .scr"
    printf '%s' "$small" >"$own"
    expect_saver_tiles "$work/user" 6 8 20 as_ivan "$shared/mosaicDrift.scr"

    echo "== the configuration for every user in %ProgramData%: Иван's first start runs the saver on it"
    rm "$own"
    system="$work/user/wine/drive_c/ProgramData/mosaicDrift"
    mkdir -p "$system"
    printf '%s' "$small" >"$system/mosaicDrift.conf"
    expect_saver_tiles "$work/user" 6 8 20 as_ivan "$shared/mosaicDrift.scr"
    [ ! -e "$own" ] || fail "a file of Иван's own was made although %ProgramData% had one"
else
    echo "(skipped the user named Иван: every folder here is the user's own; root runs it as nobody)"
fi
echo "windows names: passed"
