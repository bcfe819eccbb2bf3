#!/usr/bin/env bash
# The saver's frames on a virtual X server of 1024 x 768 (no GPU), for both SDL runtimes and
# the runtime settings that change what a frame costs: frames per second and the CPU time of
# the saver and the X server per presented frame. SECONDS (default 5) per setting. Then the
# program itself as a host starts it, on one monitor and on two (a 2048 x 768 screen split into
# two monitors): the time until every monitor shows the mosaic, and the CPU seconds per second
# of all its processes and the X server together. Last, on a screen three monitors wide of which
# two are monitors, a third monitor added ten times while the saver runs, for both runtimes: the
# time from the xrandr command until it shows the mosaic (median and worst). And how much of the
# processor the saver leaves to the work people leave running: a CPU-bound job of as many
# processes as cores, with the saver beside it and without, in turns. PROGRAM (default
# build/mosaicDrift) is the saver measured, so that an older build can be compared.
#
#   [PROGRAM=...] scripts/display-bench.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}"
seconds=${1:-5}
program=${PROGRAM:-build/mosaicDrift}

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target display_bench >/dev/null

source scripts/xvfb.sh
trap stop_xvfb EXIT
start_xvfb 1024 768
config=$(mktemp)
trap 'rm -f "$config"; stop_xvfb' EXIT
classic=$(scripts/classic-sdl.sh)

measure() {
    local label=$1 mosaic=$2
    shift 2
    printf '%-58s' "$label, $mosaic:"
    env "$@" build/bench/display_bench "$config" "$seconds" "$XVFB_PID"
}

for mosaic in "64x48 tiles" "one pixel per tile"; do
    case $mosaic in
    "64x48 tiles") printf 'xRes = 1024\nyRes = 768\nbpp = 32\nrows = 48\ncols = 64\nspeed = 100\n' >"$config" ;;
    *) printf 'xRes = 1024\nyRes = 768\nbpp = 32\nrows = 768\ncols = 1024\nspeed = 100\n' >"$config" ;;
    esac
    # The saver sets each of these only when the user has not: here they are all set.
    measure "default runtime, OpenGL, unpaced (the runtime's own)" "$mosaic" SDL_RENDER_DRIVER=opengl SDL12COMPAT_SYNC_TO_VBLANK=0
    measure "default runtime, OpenGL, vblank sync" "$mosaic" SDL_RENDER_DRIVER=opengl SDL12COMPAT_SYNC_TO_VBLANK=1
    measure "default runtime, software renderer, unpaced" "$mosaic" SDL_RENDER_DRIVER=software SDL12COMPAT_SYNC_TO_VBLANK=0
    measure "default runtime, software, vblank sync (the saver's)" "$mosaic" SDL_RENDER_DRIVER=software SDL12COMPAT_SYNC_TO_VBLANK=1
    measure "classic runtime" "$mosaic" LD_LIBRARY_PATH="$classic"
done

# Clock ticks of CPU (user and system) that the processes have used so far.
cpu_ticks() {
    local pid ticks=0
    for pid in "$@"; do
        [ -r "/proc/$pid/stat" ] && ticks=$((ticks + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
    done
    echo "$ticks"
}

# A screen as wide as SCREEN monitors of 1024 x 768, the first MONITORS of which (one or two)
# are monitors, and a folder with the saver and the configuration: $folder.
saver_on_monitors() {
    local monitors=$1 screen=$2
    stop_xvfb
    start_xvfb $((1024 * screen)) 768
    if [ "$monitors" = 2 ]; then
        xrandr --setmonitor left 1024/271x768/203+0+0 screen >/dev/null
        xrandr --setmonitor right 1024/271x768/203+1024+0 none >/dev/null
    fi
    folder=$(mktemp -d)
    cp "$program" "$folder/mosaicDrift"
    cp "$config" "$folder/mosaicDrift.conf"
}
# The monitors' rectangles, for cover_time.
monitor_areas() { [ "$1" = 1 ] && echo 0,0,1024,768 || echo 0,0,1024,768 1024,0,1024,768; }
stop_saver() {
    kill -TERM "$1"
    while kill -0 "$1" 2>/dev/null; do sleep 0.05; done
}

program_run() {
    local monitors=$1 folder leader hidden coloured saver xserver
    saver_on_monitors "$monitors" "$monitors"
    read -r hidden coloured leader < <(build/bench/cover_time $(monitor_areas "$monitors") -- "$folder/mosaicDrift" /s)
    sleep 1
    local processes=("$leader" $(pgrep -P "$leader" || true))
    saver=$(cpu_ticks "${processes[@]}")
    xserver=$(cpu_ticks "$XVFB_PID")
    sleep "$seconds"
    saver=$(($(cpu_ticks "${processes[@]}") - saver))
    xserver=$(($(cpu_ticks "$XVFB_PID") - xserver))
    stop_saver "$leader"
    rm -rf "$folder"
    awk -v label="the program on $monitors monitor(s) of 1024 x 768:" -v hidden="$hidden" -v coloured="$coloured" \
        -v count="${#processes[@]}" -v saver="$saver" -v xserver="$xserver" -v tick="$(getconf CLK_TCK)" \
        -v seconds="$seconds" 'BEGIN {
        printf "%-50s desktop hidden after %4d ms, mosaic on each after %4d ms, %d processes, " \
            "%5.2f CPU s per second (saver %5.2f, X server %5.2f)\n", label, hidden, coloured, count,
            (saver + xserver) / tick / seconds, saver / tick / seconds, xserver / tick / seconds }'
}

# A third monitor added while the saver runs on two, ten times, then taken away again.
monitor_added() {
    local runtime=$1 folder leader times=() hidden coloured
    shift
    saver_on_monitors 2 3
    read -r hidden coloured leader < <(env "$@" build/bench/cover_time $(monitor_areas 2) -- "$folder/mosaicDrift" /s)
    for _ in $(seq 10); do
        read -r hidden coloured _ < <(build/bench/cover_time 2048,0,1024,768 -- xrandr --setmonitor third 1024/271x768/203+2048+0 none)
        times+=("$coloured")
        xrandr --delmonitor third >/dev/null
        sleep 1
    done
    stop_saver "$leader"
    rm -rf "$folder"
    printf '%s\n' "${times[@]}" | sort -n | awk -v label="a monitor added to a running saver, $runtime:" '
        { t[NR] = $1 } END { printf "%-50s mosaic on it after %4d ms (median of %d), %4d ms at worst\n", label,
            (t[int((NR + 1) / 2)] + t[int(NR / 2) + 1]) / 2, NR, t[NR] }'
}

# A CPU-bound job of as many processes as cores, alone and beside the saver in turns, five
# times each: the work it does beside the saver as a share of the work it does alone.
beside_the_saver() {
    local runtime=$1 monitors=$2 folder leader alone=0 beside=0 rounds hidden coloured
    shift 2
    saver_on_monitors "$monitors" "$monitors"
    for _ in $(seq 5); do
        rounds=$(build/bench/work_rate "$seconds" "$(nproc)")
        alone=$((alone + rounds))
        read -r hidden coloured leader < <(env "$@" build/bench/cover_time $(monitor_areas "$monitors") -- "$folder/mosaicDrift" /s)
        rounds=$(build/bench/work_rate "$seconds" "$(nproc)")
        beside=$((beside + rounds))
        stop_saver "$leader"
    done
    rm -rf "$folder"
    awk -v label="a job of $(nproc) processes beside the saver, $runtime, $monitors monitor(s):" \
        -v alone="$alone" -v beside="$beside" 'BEGIN {
        printf "%-50s %.2f of the work it does alone\n", label, beside / alone }'
}

cmake --build --preset default -j "$(nproc)" --target mosaicDrift cover_time work_rate >/dev/null
printf 'xRes = 1024\nyRes = 768\nbpp = 32\nrows = 48\ncols = 64\nspeed = 100\n' >"$config"
program_run 1
program_run 2
monitor_added "default runtime" SDL_VIDEODRIVER=x11
monitor_added "classic runtime" LD_LIBRARY_PATH="$classic"
for monitors in 1 2; do
    beside_the_saver "default runtime" "$monitors" SDL_VIDEODRIVER=x11
    beside_the_saver "classic runtime" "$monitors" LD_LIBRARY_PATH="$classic"
done
