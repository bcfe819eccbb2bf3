#!/usr/bin/env bash
# The Windows screen saver on two monitors: wine on sway's Xwayland, whose two headless outputs
# (640 x 480 and 800 x 600, side by side) are two monitors to a Windows program. Each shows the
# tiles over all of it, from a saver of its own; close requests end them all with status 0; and
# when the started process is killed, no saver is left. Wine's windows are left to their places
# (not managed by sway), as Windows leaves them. Sway, Xwayland and wine run as the user nobody
# when the test is root.
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/windows/common.sh"
test_label="windows monitors"

scratch_folder work /tmp/mosaicDrift-monitors.XXXXXX
chmod 755 "$work"
# A prefix, not a function: a program started in the background through it is the process that
# $! names, which the cleanup can end.
as_user=()
[ "$(id -u)" != 0 ] || as_user=("${as_nobody[@]}")
compositor=""
cleanup() {
    "${as_user[@]}" env WINEPREFIX="$work/home/wine" wineserver -k 2>/dev/null || true
    [ -z "$compositor" ] || { kill "$compositor" 2>/dev/null || true; wait "$compositor" 2>/dev/null || true; }
}
at_exit cleanup

mkdir -p "$work/run" "$work/home" "$work/saver"
chmod 700 "$work/run"
cp "$build/mosaicDrift.scr" "$build/mosaicDrift-SDL.dll" "$work/saver/"
cp "$source_dir/scripts/wine-run.sh" "$work/"
printf 'xRes = 320\r\nyRes = 240\r\nbpp = 32\r\nrows = 15\r\ncols = 20\r\nspeed = 300\r\n' >"$work/saver/mosaicDrift.conf"
printf '%s\n' "xwayland enable" "default_border none" \
    "output HEADLESS-1 resolution 640x480 position 0 0 bg #000000 solid_color" \
    "output HEADLESS-2 resolution 800x600 position 640 0 bg #000000 solid_color" >"$work/sway.conf"
[ "$(id -u)" != 0 ] || chown -R 65534:65534 "$work/run" "$work/home" "$work/saver"

# No session bus: without one, what sway and wine start would launch a bus of its own that
# outlives the test.
export HOME=$work/home XDG_RUNTIME_DIR=$work/run WINEPREFIX=$work/home/wine WINEDEBUG=-all \
    DBUS_SESSION_BUS_ADDRESS=disabled:
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_user[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
compositor=$!
for _ in $(seq 300); do [ -S "$work/run/wayland-1" ] && break; sleep 0.1; done
[ -S "$work/run/wayland-1" ] || fail "sway did not start: $(cat "$work/sway.log")"
SWAYSOCK=$(ls "$work/run"/sway-ipc.*.sock)
export SWAYSOCK
# The X display is the one sway gives what it starts; Xwayland starts with its first client.
# swaymsg tells a refusal on its standard output.
said=$("${as_user[@]}" env WAYLAND_DISPLAY=wayland-1 swaymsg exec "echo \$DISPLAY > $work/run/display" 2>&1) ||
    fail "sway ran no command: $said"
# Sway runs it when the machine gives it time.
for _ in $(seq 300); do [ -s "$work/run/display" ] && break; sleep 0.1; done
display=$(cat "$work/run/display" 2>/dev/null || true)
[ -n "$display" ] || fail "sway gave no X display"

wine_run() { "${as_user[@]}" env DISPLAY="$display" "$work/wine-run.sh" "$@"; }
# Windows does not move a program's windows; a window manager would tile wine's.
said=$(wine_run reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f 2>&1) ||
    fail "wine could not leave its windows unmanaged: $said"

# This test's savers: the leader started by its name, and the savers it starts from its folder
# (wine gives them the Windows path); another test's may run beside them.
savers() { pgrep -u "$("${as_user[@]}" id -u)" -f -x "(mosaicDrift|.*${work##*/}.saver.mosaicDrift)\.scr /s" | wc -l; }
start_saver() {
    (cd "$work/saver" && wine_run mosaicDrift.scr /s) &
    leader=$!
    for _ in $(seq 150); do [ "$(savers)" = 3 ] && break; sleep 0.2; done
    [ "$(savers)" = 3 ] || fail "not the leader and a saver for each monitor: $(savers) processes"
}
gone() {
    for _ in $(seq 20); do [ "$(savers)" = 0 ] && return 0; sleep 0.1; done
    return 1
}

start_saver
for output in 1:640:480 2:800:600; do
    IFS=: read -r number width height <<<"$output"
    screen_rgb() { "${as_user[@]}" env WAYLAND_DISPLAY=wayland-1 grim -o "HEADLESS-$number" - | convert png:- -depth 8 rgb:"$1"; }
    expect_tiles "$width" "$height" 15 20 100
done
# A close request to each saver's window, as the system sends when it ends a program.
wine_run taskkill /im mosaicDrift.scr >/dev/null 2>&1 || true
status=0
wait "$leader" || status=$?
[ "$status" = 0 ] || fail "close requests ended the savers with status $status"
gone || fail "a saver outlived the close requests"

start_saver
pkill -KILL -f -x 'mosaicDrift\.scr /s' || fail "no started process to kill"
wait "$leader" 2>/dev/null || true
gone || fail "a saver outlived the started process: $(pgrep -a -f 'mosaicDrift\.scr')"
echo "windows monitors: both monitors covered, close requests end all, none outlives the started process"
