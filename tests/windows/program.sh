#!/usr/bin/env bash
# The Windows screen saver, as built, under wine on a virtual X server of 1024 x 768: the
# reset's two message boxes and the files it leaves, the mosaic of the default configuration
# tile by tile and a key that ends it, its frames at the display's pace, a refused mode reported
# in stdout.txt, the configure switch opening the file in Notepad, and the exit statuses of the
# switches; then on one of 1920 x 1080 that also offers 1024 x 768, the default file's mosaic at
# the display's own pixels, and its mode unchanged; and the display showing, pixel for pixel,
# what the saver drew.
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/windows/common.sh"
export WINEPREFIX=${WINEPREFIX:-$build/wine}
run_wine() { "$source_dir/scripts/wine-run.sh" "$@"; }
begin_windows_test windows
saver=$work/saver
mkdir -p "$saver"
cp "$build/mosaicDrift.scr" "$build/mosaicDrift-SDL.dll" "$saver/"
defaults=$build/package/mosaicDrift.conf
# Its exact text is the unit tests' matter; here, that every line ends in CR LF.
[ -s "$defaults" ] && [ "$(grep -c $'\r$' "$defaults")" = "$(wc -l <"$defaults")" ] \
    || fail "the default configuration is not made of CR LF lines"

echo "== a missing setting: two boxes, the old file kept, the defaults written"
printf 'xRes = 800\r\n' >"$saver/mosaicDrift.conf"
reset_through_boxes "$work" run_wine "$saver/mosaicDrift.scr"
cmp -s "$saver/mosaicDrift.conf" "$defaults" || fail "the defaults were not written beside the .scr"
[ "$(cat "$saver/mosaicDrift.conf.bak")" = $'xRes = 800\r' ] || fail "the old file was not kept as .bak"

echo "== the default mosaic: 64 x 48 tiles of 16 pixels, ended by a key"
expect_saver_tiles "$work" 48 64 1000 run_wine "$saver/mosaicDrift.scr"

echo "== frames at the display's pace"
expect_display_pace "$work" run_wine "$saver/mosaicDrift.scr"

echo "== a mode that cannot be set: status 1, the reason in stdout.txt beside the .scr (where SDL's start-up code puts it)"
printf 'xRes = -5\r\nyRes = 768\r\nbpp = 32\r\ncols = 64\r\nrows = 48\r\nspeed = 100\r\n' >"$saver/mosaicDrift.conf"
status=0
(cd "$work" && run_wine "$saver/mosaicDrift.scr" /s) || status=$?
[ "$status" = 1 ] || fail "a refused mode ended with status $status"
grep -q "^Can.t set video mode: " "$saver/stdout.txt" || fail "stdout.txt beside the .scr lacks the refused mode's line"
cp "$defaults" "$saver/mosaicDrift.conf"

echo "== the switches the Windows host uses"
status=0
(cd "$work" && run_wine "$saver/mosaicDrift.scr" /p 12345) || status=$?
[ "$status" = 0 ] || fail "/p ended with status $status"
status=0
(cd "$work" && run_wine "$saver/mosaicDrift.scr") || status=$?
[ "$status" = 1 ] || fail "no switch ended with status $status"
for switch in /c /c:12345; do
    status=0
    (cd "$work" && run_wine "$saver/mosaicDrift.scr" "$switch") || status=$?
    [ "$status" = 0 ] || fail "$switch ended with status $status"
    notepad=$(window 'mosaicDrift.conf') || fail "$switch opened no window naming mosaicDrift.conf"
    xdotool windowclose "$notepad" 2>/dev/null || wineserver -k
    sleep 1
done
echo "== a folder the user may not write: the user's own configuration under %APPDATA%"
if [ "$(id -u)" -eq 0 ]; then
    # Root writes anywhere: the user here is nobody, with a wine prefix of its own.
    shared=$work/shared
    mkdir -p "$shared" "$work/user"
    cp "$build/mosaicDrift.scr" "$build/mosaicDrift-SDL.dll" "$shared/"
    chmod 555 "$shared"
    cp "$source_dir/scripts/wine-run.sh" "$work/user/"
    chown -R 65534:65534 "$work/user"
    as_user() {
        "${as_nobody[@]}" env HOME="$work/user" WINEPREFIX="$work/user/wine" \
            "$work/user/wine-run.sh" "$@"
    }
    reset_through_boxes "$work/user" as_user "$shared/mosaicDrift.scr"
    own="$work/user/wine/drive_c/users/nobody/AppData/Roaming/mosaicDrift/mosaicDrift.conf"
    cmp -s "$own" "$defaults" || fail "the defaults were not written to %APPDATA%\\mosaicDrift"
    [ ! -e "$shared/mosaicDrift.conf" ] || fail "a file appeared beside the .scr"
    "${as_nobody[@]}" env WINEPREFIX="$work/user/wine" wineserver -k 2>/dev/null || true
else
    echo "(skipped: every folder here is the user's own; root runs it as nobody)"
fi
echo "== a larger display that also offers the configured mode: the default file fills it at its own pixels, no mode changes"
cp "$defaults" "$saver/mosaicDrift.conf"
wineserver -k 2>/dev/null || true
stop_xvfb
start_xvfb 1920 1080
xrandr --newmode small 63.50 1024 1072 1176 1328 768 771 775 798
xrandr --addmode screen small
mode() { xrandr --current | awk '/\*/ { print $1 }'; }
before=$(mode)
[ "$before" = 1920x1080 ] || fail "the display's mode is $before, not 1920x1080"
(cd "$work" && run_wine "$saver/mosaicDrift.scr" /s) &
pid=$!
expect_tiles 1920 1080 48 64 1000
during=$(mode)
xdotool key space
status=0
wait $pid || status=$?
[ "$status" = 0 ] || fail "a key ended the saver with status $status"
[ "$during $(mode)" = "1920x1080 1920x1080" ] || fail "the display's mode changed: $before, then $during, then $(mode)"

echo "== what the saver drew is what the display shows, pixel for pixel, frames drawn over frames shown"
# After frame 60 the saver writes its own picture and recolours nothing more.
(cd "$work" && MOSAICDRIFT_PICTURE="60 $work/picture.rgb" run_wine "$saver/mosaicDrift.scr" /s) &
pid=$!
for _ in $(seq 150); do [ -s "$work/picture.rgb" ] && break; sleep 0.2; done
[ -s "$work/picture.rgb" ] || fail "the saver wrote no picture"
sleep 0.5
screen_rgb "$work/screen.rgb"
cmp -s "$work/picture.rgb" "$work/screen.rgb" || fail "the display does not show what the saver drew: $(cmp "$work/picture.rgb" "$work/screen.rgb" 2>&1 | head -1)"
/usr/bin/python3 "$source_dir/tests/windows/tiles.py" "$work/screen.rgb" 1920 1080 48 64 1000 ||
    fail "the saver's picture is not the mosaic"
xdotool key space
status=0
wait $pid || status=$?
[ "$status" = 0 ] || fail "a key ended the saver with status $status"
echo "windows: passed"
