#!/usr/bin/env bash
# The idle watcher's figures, on GNOME Shell and on KWin, each headless with a session bus of its
# own: the time from the idle deadline (the last input plus the delay) to the mosaic on the
# screen, over several runs; the watcher's CPU time and memory over a minute of waiting; and on
# GNOME Shell the saver's CPU while it shows and in the 10 s after the display sleeps (Mutter's
# PowerSaveMode 3, what GNOME sets at its screen blank), with the time from the sleep to no saver,
# and the time a saver asked to stop then takes to end.
#
#   scripts/idle-bench.sh [runs, default 5] [seconds of waiting, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/session.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${DESKTOP_PACKAGES[@]}" "${IDLE_PACKAGES[@]}"
runs=${1:-5}
waiting=${2:-60}
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mosaicDrift mosaicDrift-idle kwin_input >/dev/null
helper=$PWD/tests/desktop/session_helper.py
kwin_input=$PWD/build/tests/kwin_input

source scripts/at-exit.sh
scratch_folder work
started=()
session_pids=()
stop_all() {
    for pid in "${started[@]}" "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
at_exit stop_all

# The session's folders and buses (scripts/session.sh), with the saver and the watcher in it.
session() {
    start_session "$work/s"
    mkdir -p "$work/s/saver"
    cp build/mosaicDrift build/mosaicDrift-idle "$work/s/saver/"
}
served() {
    session_serves "$1" || {
        echo "idle-bench: $1 never came" >&2
        exit 1
    }
}
now() { date +%s.%N; }

# Whether the picture (raw RGB, WIDTH x HEIGHT) shows the mosaic: the centres of most of its
# 15 x 20 tiles in colours of their own.
mosaic_shows() {
    /usr/bin/python3 - "$1" "$2" "$3" <<'EOF'
import sys
data, width, height = open(sys.argv[1], "rb").read(), int(sys.argv[2]), int(sys.argv[3])
if len(data) < width * height * 3:
    sys.exit(1)
centres = {data[((row * height // 15 + height // 30) * width + col * width // 20 + width // 40) * 3:][:3]
           for row in range(15) for col in range(20)}
sys.exit(0 if len(centres) > 100 else 1)
EOF
}
gnome_picture() {
    "$helper" gnome-shot "$work/shot.png" && convert "$work/shot.png" -depth 8 "rgb:$work/shot.rgb"
}
kwin_picture() {
    "$helper" kwin-shot "$work/shot.bgra" >/dev/null \
        && convert -size 1024x768 -depth 8 "bgra:$work/shot.bgra" -depth 8 "rgb:$work/shot.rgb"
}

# Runs the watcher RUNS times after INPUT; prints the seconds from the idle deadline to the mosaic.
deadline_to_mosaic() {
    local input=$1 picture=$2 delay=2
    printf 'xRes = 0\nyRes = 0\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\nidleDelay = %s\n' "$delay" \
        >"$work/s/saver/mosaicDrift.conf"
    for _ in $(seq "$runs"); do
        eval "$input"
        local last_input
        last_input=$(now)
        "$work/s/saver/mosaicDrift-idle" 2>>"$work/watcher.log" &
        local watcher=$!
        until $picture 2>/dev/null && mosaic_shows "$work/shot.rgb" 1024 768; do :; done
        echo "$(now) $last_input $delay" | awk '{ printf "%.2f\n", $1 - $2 - $3 }'
        kill -TERM "$watcher"
        wait "$watcher" || true
    done
}

# The watcher waiting WAITING seconds with a delay of an hour: its CPU time (user and system, in
# clock ticks of the kernel) and its resident memory.
waiting_costs() {
    printf 'idleDelay = 3600\n' >"$work/s/saver/mosaicDrift.conf"
    "$work/s/saver/mosaicDrift-idle" 2>>"$work/watcher.log" &
    local watcher=$! ticks=$(getconf CLK_TCK)
    sleep 2
    local before after
    before=$(awk '{ print $14 + $15 }' "/proc/$watcher/stat")
    sleep "$waiting"
    after=$(awk '{ print $14 + $15 }' "/proc/$watcher/stat")
    # Resident: with the pages of the shared libraries it maps; its own: those only it holds.
    echo "CPU time over ${waiting} s of waiting: $(( (after - before) * 1000 / ticks )) ms;" \
        "resident memory: $(awk '/^VmRSS/ { print $2, $3 }' "/proc/$watcher/status");" \
        "its own: $(awk '/^Private_(Clean|Dirty)/ { sum += $2 } END { print sum, "kB" }' "/proc/$watcher/smaps_rollup")"
    kill -TERM "$watcher"
    wait "$watcher" || true
}

# CPU seconds of the watcher's savers (its children called mosaicDrift), in clock ticks.
saver_ticks() {
    local total=0 pid
    for pid in $(pgrep -P "$1" -x mosaicDrift); do
        total=$(( total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0) ))
    done
    echo "$total"
}

# The saver of the default mosaic shown for 5 s, then the display asleep: its CPU seconds per
# second before and over the 10 s after, and the seconds from the sleep to no saver.
asleep_costs() {
    printf 'xRes = 0\nyRes = 0\nbpp = 32\nrows = 48\ncols = 64\nspeed = 100\nidleDelay = 2\n' \
        >"$work/s/saver/mosaicDrift.conf"
    "$helper" gnome-input motion
    "$work/s/saver/mosaicDrift-idle" 2>>"$work/watcher.log" &
    local watcher=$! ticks=$(getconf CLK_TCK) before after slept gone
    until pgrep -P "$watcher" -x mosaicDrift >/dev/null; do sleep 0.05; done
    sleep 2
    before=$(saver_ticks "$watcher")
    sleep 5
    after=$(saver_ticks "$watcher")
    echo "the saver's CPU while it shows: $(awk -v t="$(( after - before ))" -v hz="$ticks" 'BEGIN { printf "%.2f", t / hz / 5 }') CPU-s/s"
    "$helper" power-save 3
    slept=$(now)
    # Whatever CPU the savers use in the 10 s from here: each sample adds what they used since the last.
    local used=0 last current
    last=$(saver_ticks "$watcher")
    gone=""
    while :; do
        sleep 0.05
        if [ -z "$gone" ] && ! pgrep -P "$watcher" -x mosaicDrift >/dev/null; then
            gone=$(now)
        fi
        current=$(saver_ticks "$watcher")
        if [ "$current" -gt "$last" ]; then used=$(( used + current - last )); fi
        last=$current
        if awk -v s="$slept" -v n="$(now)" 'BEGIN { exit !(n - s >= 10) }'; then break; fi
    done
    local savers
    savers=$(pgrep -c -P "$watcher" -x mosaicDrift || true)
    if [ -n "$gone" ]; then
        echo "from the display's sleep to no saver: $(awk -v a="$gone" -v b="$slept" 'BEGIN { printf "%.2f s", a - b }')"
    else
        echo "from the display's sleep to no saver: still running after 10 s"
    fi
    echo "the savers' CPU over the 10 s after the sleep: $(awk -v t="$used" -v hz="$ticks" 'BEGIN { printf "%.2f", t / hz / 10 }') CPU-s/s; savers running at its end: $savers"
    "$helper" power-save 0
    kill -TERM "$watcher"
    wait "$watcher" || true
}

# The saver alone, RUNS times: shown for 2 s, the display asleep for half a second, then SIGTERM;
# the seconds to its end.
stop_while_asleep() {
    printf 'xRes = 0\nyRes = 0\nbpp = 32\nrows = 48\ncols = 64\nspeed = 100\n' >"$work/s/saver/mosaicDrift.conf"
    for _ in $(seq "$runs"); do
        "$work/s/saver/mosaicDrift" /s 2>>"$work/saver.log" &
        local saver=$! asked
        sleep 2
        "$helper" power-save 3
        sleep 0.5
        asked=$(now)
        kill -TERM "$saver"
        wait "$saver" || true
        echo "$(now) $asked" | awk '{ printf "%.2f\n", $1 - $2 }'
        "$helper" power-save 0
    done
}

# With idleDelay = 1: the seconds from the input that ends a saver to the next saver, which the
# watcher counts from that input (the saver takes half a second to go on Mutter).
next_after_input() {
    printf 'xRes = 0\nyRes = 0\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\nidleDelay = 1\n' \
        >"$work/s/saver/mosaicDrift.conf"
    "$work/s/saver/mosaicDrift-idle" 2>>"$work/watcher.log" &
    local watcher=$! input
    for _ in $(seq "$runs"); do
        until pgrep -P "$watcher" -x mosaicDrift >/dev/null; do sleep 0.01; done
        sleep 1
        "$helper" gnome-input motion
        input=$(now)
        while pgrep -P "$watcher" -x mosaicDrift >/dev/null; do sleep 0.01; done
        until pgrep -P "$watcher" -x mosaicDrift >/dev/null; do sleep 0.01; done
        echo "$(now) $input" | awk '{ printf "%.2f\n", $1 - $2 }'
    done
    kill -TERM "$watcher"
    wait "$watcher" || true
}

echo "== GNOME Shell 43, headless, 1024 x 768"
session
for template in logind upower; do
    /usr/bin/python3 -m dbusmock --system --template "$template" >/dev/null 2>&1 &
    started+=($!)
done
gnome-shell --headless --virtual-monitor 1024x768 --wayland-display idle-bench >"$work/shell.log" 2>&1 &
shell=$!
started+=($shell)
served org.gnome.Shell.Screenshot
"$helper" gnome-leave-overview
export WAYLAND_DISPLAY=idle-bench XDG_CURRENT_DESKTOP=GNOME
echo "seconds from the idle deadline to the mosaic, $runs runs:"
deadline_to_mosaic '"$helper" gnome-input motion' gnome_picture
waiting_costs
echo "seconds from the input that ended a saver to the next saver, idleDelay = 1, $runs runs:"
next_after_input
asleep_costs
echo "seconds from SIGTERM to the saver's end with the display asleep, $runs runs:"
stop_while_asleep
stop_all
started=()

echo "== KWin 5.27, headless, 1024 x 768"
session
cp /usr/bin/kwin_wayland "$work/kwin_wayland"
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$work/kwin_wayland" --virtual \
    --width 1024 --height 768 --socket idle-bench --no-lockscreen --no-global-shortcuts --no-kactivities \
    >"$work/kwin.log" 2>&1 &
started+=($!)
served org.kde.KWin.ScreenShot2
export WAYLAND_DISPLAY=idle-bench XDG_CURRENT_DESKTOP=KDE
echo "seconds from the idle deadline to the mosaic, $runs runs:"
deadline_to_mosaic '"$kwin_input" motion' kwin_picture
waiting_costs
