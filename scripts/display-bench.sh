#!/usr/bin/env bash
# The saver on a virtual X server (Xvfb, no GPU), as a display shows it, for both SDL runtimes,
# and side by side with an older build of the saver when BEFORE names its commit (built in a
# scratch worktree under build/bench-before):
#
#   frames     the saver's frames on one screen of each of SIZES ("1024x768 1920x1080
#              3840x2160"), 64 x 48 tiles, at each of SPEEDS ("100 0 3072": the default,
#              nothing recoloured, every tile), as the wine and wayland sections too: the frames
#              the X server showed a second (its drawing news, tests/e2e/frame_count.py), the
#              median and 99th percentile of the intervals between them, and the CPU per second of
#              the saver and the X server; and beside it the peer, a flat SDL 1.2 loop that fills
#              100 tiles a frame at 60 Hz and shows them with SDL_Flip or SDL_UpdateRects
#              (bench/FlatLoop.cpp), measured alike; each program runs as a host starts it
#   wine       the Windows screen saver under wine at 1024 x 768: the frames the X server showed
#              a second and their intervals, and the CPU per second of the saver, the wine server
#              and the X server (scripts/windows.sh builds it)
#   monitors   the program as a host starts it on one monitor and on two (a 2048 x 768 screen
#              split into two monitors): when no monitor shows the desktop any more, when each
#              shows the mosaic, the frames shown per second on all of them, and the CPU per
#              second of all its processes and the X server
#   wayland    the saver's frames on Wayland compositors, headless at 1024 x 768: sway (its
#              software renderer, as the user nobody) and GNOME Shell (with a session bus of its
#              own), for the saver's settings and the runtime's others: the frames it committed to
#              the compositor a second (WAYLAND_DEBUG's requests, tests/e2e/commit_count.py) and
#              their intervals, and the CPU per second of the saver and the compositor
#   arrival    on a screen three monitors wide of which two are monitors, a third added ten times
#              while the saver runs: the time until it shows the mosaic (median and worst)
#   yielding   how much of the processor the saver leaves to work people leave running: a
#              CPU-bound job of as many processes as cores, with the saver beside it and without,
#              in turns, five times each
#
#   [BEFORE=COMMIT] [SECTIONS="frames wine monitors wayland arrival yielding"] [SPEEDS="100 0 3072"]
#       [SIZES="1024x768 1920x1080 3840x2160"] scripts/display-bench.sh [SECONDS]
#
# SECONDS (default 5) is the time each figure is measured over.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" python3 libxdamage1
seconds=${1:-5}
sections=${SECTIONS:-frames wine monitors wayland arrival yielding}
wants() { [[ " $sections " == *" $1 "* ]]; }
count_frames="$root/tests/e2e/frame_count.py"

source scripts/xvfb.sh
source scripts/session.sh
scratch_folder work
at_exit wineserver -k
classic=$(scripts/classic-sdl.sh)

# The builds compared: "now" is this checkout as it stands; "before" the commit BEFORE names.
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target mosaicDrift flat_loop cover_time work_rate >/dev/null
builds=(now)
declare -A program=([now]=$root/build/mosaicDrift)
declare -A scr=([now]=$root/build-windows)
if [ -n "${BEFORE:-}" ]; then
    before_source=$root/build/bench-before/source
    git worktree remove --force "$before_source" 2>/dev/null || rm -rf "$before_source"
    git worktree prune
    git worktree add --detach "$before_source" "$BEFORE" >/dev/null 2>&1
    cmake -S "$before_source" -B "$root/build/bench-before/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMOSAICDRIFT_TESTS=OFF >/dev/null
    cmake --build "$root/build/bench-before/build" -j "$(nproc)" --target mosaicDrift >/dev/null
    label=$(git rev-parse --short "$BEFORE")
    builds=("$label" now)
    program[$label]=$root/build/bench-before/build/mosaicDrift
    scr[$label]=$root/build/bench-before/windows
fi
echo "builds: ${builds[*]} (now: $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . || echo ', with changes'))"

runtime_environment() {
    case $1 in
    default) echo "SDL_VIDEODRIVER=x11" ;;
    classic) echo "LD_LIBRARY_PATH=$classic" ;;
    esac
}
# Writes a configuration of 64 x 48 tiles for a screen of WIDTH x HEIGHT, recolouring SPEED tiles a
# frame (100 unless given), to $work/mosaicDrift.conf.
configure() {
    printf 'xRes = %s\nyRes = %s\nbpp = 32\nrows = 48\ncols = 64\nspeed = %s\n' "$1" "$2" "${3:-100}" >"$work/mosaicDrift.conf"
}
# The speeds the frames are measured at: the default's, none (nothing changes), every tile; and
# the screens.
speeds=${SPEEDS:-100 0 3072}
sizes=${SIZES:-1024x768 1920x1080 3840x2160}
count_commits="$root/tests/e2e/commit_count.py"

# Clock ticks of CPU (user and system) that the processes have used so far.
cpu_ticks() {
    local pid ticks=0
    for pid in "$@"; do
        [ -r "/proc/$pid/stat" ] && ticks=$((ticks + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)))
    done
    echo "$ticks"
}
# "PID TICKS" for each of the processes that runs; and the ticks used since such a snapshot by
# those of its processes that still run (one that ended meanwhile takes its count with it).
cpu_snapshot() {
    local pid
    for pid in "$@"; do
        [ -r "/proc/$pid/stat" ] && echo "$pid $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)"
    done
    return 0
}
cpu_since() {
    local total=0 pid ticks now
    while read -r pid ticks; do
        [ -n "$pid" ] || continue
        now=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null) || continue
        total=$((total + now - ticks))
    done <<<"$1"
    echo "$total"
}
per_second() { awk -v ticks="$1" -v tick="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.2f", ticks / tick / s }'; }

# Prints LABEL and what was measured ("FRAMES MEDIAN P99 OWN SERVER": the frames the display
# showed over the seconds, the median and 99th percentile of their intervals in ms, and the CPU
# seconds a second of the program and of the display server), naming the program WHO.
report() {
    local label=$1 who=$3 frames median p99 own server
    read -r frames median p99 own server <<<"$2"
    printf '%s %6.1f frames shown a second (intervals: median %5s ms, p99 %5s ms) %5.2f CPU s per second (%s %.2f, server %.2f)\n' \
        "$label" "$(awk -v f="$frames" -v s="$seconds" 'BEGIN { print f / s }')" "$median" "$p99" \
        "$(awk -v a="$own" -v b="$server" 'BEGIN { print a + b }')" "$who" "$own" "$server"
}

# Starts PROGRAM... in $work as a host starts a saver, waits until it shows (colour on the X
# display, or two seconds where it recolours nothing or shows on Wayland), and measures it over
# $seconds: the frames the display showed (on the X server by its drawing news; on Wayland,
# where DISPLAY_REQUESTS names the log of its requests, by its commits to the compositor) and the
# CPU a second of the program and of the display server SERVER. Prints what report reads, and
# ends the program as a host does, with SIGTERM.
measure() {
    local server=$1 speed=$2 pid own shown from to
    shift 2
    if [ -n "${DISPLAY_REQUESTS:-}" ]; then
        (cd "$work" && exec env WAYLAND_DEBUG=client "$@" >/dev/null 2>"$DISPLAY_REQUESTS") &
    else
        (cd "$work" && exec "$@" >/dev/null 2>&1) &
    fi
    pid=$!
    if [ "$speed" = 0 ] || [ -n "${DISPLAY_REQUESTS:-}" ]; then sleep 2; else wait_for_colour 60; fi
    sleep 1
    own=$(cpu_ticks "$pid")
    server_ticks=$(cpu_ticks "$server")
    if [ -n "${DISPLAY_REQUESTS:-}" ]; then
        from=$(date +%s%6N)
        sleep "$seconds"
        to=$(date +%s%6N)
    else
        shown=$("$count_frames" "$seconds" --intervals)
    fi
    own=$(per_second $(($(cpu_ticks "$pid") - own)))
    server_ticks=$(per_second $(($(cpu_ticks "$server") - server_ticks)))
    stop_saver "$pid"
    [ -z "${DISPLAY_REQUESTS:-}" ] || shown=$("$count_commits" "$from" "$to" <"$DISPLAY_REQUESTS")
    echo "$shown $own $server_ticks"
}

frames_section() {
    local size width height runtime build speed way
    for size in $sizes; do
        width=${size%x*} height=${size#*x}
        start_xvfb "$width" "$height"
        for speed in $speeds; do
            configure "$width" "$height" "$speed"
            for runtime in default classic; do
                for build in "${builds[@]}"; do
                    cp "${program[$build]}" "$work/mosaicDrift"
                    report "$(printf '%-10s %-10s %-8s %-8s' "$size" "speed $speed" "$runtime" "$build")" \
                        "$(measure "$XVFB_PID" "$speed" env $(runtime_environment "$runtime") ./mosaicDrift /s)" saver
                done
            done
        done
        # The peer, with the runtime settings the saver takes on X11.
        for runtime in default classic; do
            for way in flip rects; do
                report "$(printf '%-10s %-10s %-8s %-8s' "$size" "flat loop" "$runtime" "$way")" \
                    "$(measure "$XVFB_PID" 100 env $(runtime_environment "$runtime") SDL_FRAMEBUFFER_ACCELERATION=0 \
                        SDL_RENDER_DRIVER=software "$root/build/bench/flat_loop" "$way" "$width" "$height")" loop
            done
        done
        stop_xvfb
    done
}

wine_section() {
    ensure_packages "${WINDOWS_PACKAGES[@]}"
    scripts/windows.sh >/dev/null
    if [ -n "${BEFORE:-}" ]; then
        cmake -S "$before_source" -B "${scr[$label]}" --toolchain "$before_source/cmake/mingw-w64-x86_64.cmake" \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSDL_ROOT="$root/build-windows/sdl" -DMOSAICDRIFT_TESTS=OFF >/dev/null
        cmake --build "${scr[$label]}" -j "$(nproc)" --target mosaicDrift >/dev/null
    fi
    export WINEPREFIX=$root/build-windows/wine-bench
    wineserver -k 2>/dev/null || true
    start_xvfb 1024 768
    local build folder saver before xserver frames speed
    for speed in $speeds; do
        configure 1024 768 "$speed"
        for build in "${builds[@]}"; do
            folder=$work/windows-$build
            mkdir -p "$folder"
            cp "${scr[$build]}/mosaicDrift.scr" "${scr[$build]}"/*SDL.dll "$work/mosaicDrift.conf" "$folder/"
            (cd "$folder" && "$root/scripts/wine-run.sh" ./mosaicDrift.scr /s) &
            saver=$!
            # The first start makes the wine prefix first; with nothing recoloured, there is no
            # colour to wait for.
            [ "$speed" = 0 ] && sleep 5 || wait_for_colour 120
            sleep 1
            # The saver, and every process of wine's meanwhile: its server and services.
            before=$(cpu_snapshot $(pgrep -f 'mosaicDrift\.scr|wineserver|\.exe' || true))
            xserver=$(cpu_ticks "$XVFB_PID")
            frames=$("$count_frames" "$seconds" --intervals)
            report "$(printf '%-10s %-10s %-8s %-8s' 1024x768 "speed $speed" wine "$build")" \
                "$frames $(per_second "$(cpu_since "$before")") $(per_second $(($(cpu_ticks "$XVFB_PID") - xserver)))" \
                "saver and wine"
            xdotool key space
            wait "$saver" || true
            wineserver -k 2>/dev/null || true
        done
    done
    stop_xvfb
    unset WINEPREFIX
}

# A screen as wide as SCREEN monitors of 1024 x 768, the first MONITORS of which (one or two) are
# monitors, and the saver BUILD with its configuration in $folder.
saver_on_monitors() {
    local monitors=$1 screen=$2 build=$3
    stop_xvfb
    start_xvfb $((1024 * screen)) 768
    if [ "$monitors" = 2 ]; then
        xrandr --setmonitor left 1024/271x768/203+0+0 screen >/dev/null
        xrandr --setmonitor right 1024/271x768/203+1024+0 none >/dev/null
    fi
    folder=$(mktemp -d -p "$work")
    cp "${program[$build]}" "$folder/mosaicDrift"
    configure 1024 768
    cp "$work/mosaicDrift.conf" "$folder/mosaicDrift.conf"
}
# The monitors' rectangles, for cover_time.
monitor_areas() { [ "$1" = 1 ] && echo 0,0,1024,768 || echo 0,0,1024,768 1024,0,1024,768; }
stop_saver() {
    kill -TERM "$1"
    while kill -0 "$1" 2>/dev/null; do sleep 0.05; done
}

monitors_section() {
    local monitors runtime build folder leader hidden coloured processes saver xserver frames
    for monitors in 1 2; do
        for runtime in default classic; do
            for build in "${builds[@]}"; do
                saver_on_monitors "$monitors" "$monitors" "$build"
                read -r hidden coloured leader < <(env $(runtime_environment "$runtime") build/bench/cover_time \
                    $(monitor_areas "$monitors") -- "$folder/mosaicDrift" /s)
                sleep 1
                processes=("$leader" $(pgrep -P "$leader" || true))
                saver=$(cpu_ticks "${processes[@]}")
                xserver=$(cpu_ticks "$XVFB_PID")
                frames=$("$count_frames" "$seconds")
                saver=$(($(cpu_ticks "${processes[@]}") - saver))
                xserver=$(($(cpu_ticks "$XVFB_PID") - xserver))
                stop_saver "$leader"
                printf '%d monitor(s) %-8s %-8s desktop hidden after %4d ms, mosaic on each after %4d ms, %6.1f frames shown a second, %d processes, %s CPU s per second (saver %s, X server %s)\n' \
                    "$monitors" "$runtime" "$build" "$hidden" "$coloured" \
                    "$(awk -v f="$frames" -v s="$seconds" 'BEGIN { print f / s }')" "${#processes[@]}" \
                    "$(per_second $((saver + xserver)))" "$(per_second "$saver")" "$(per_second "$xserver")"
            done
        done
    done
}

# The saver's settings on Wayland, and the runtime's others: its vertical sync off (the surface
# keeps the pace), and OpenGL's renderer instead of the software one.
wayland_settings=("X=saver's" SDL12COMPAT_SYNC_TO_VBLANK=0 SDL_RENDER_DRIVER=opengl SDL_RENDER_DRIVER=opengles2)
# Measures the saver of every build on the compositor whose socket is $2 and whose process is $3.
# The saver's settings at every speed, the runtime's others at the default speed.
on_compositor() {
    local name=$1 socket=$2 compositor=$3 setting build speed
    for speed in $speeds; do
        configure 1024 768 "$speed"
        chmod 644 "$work/mosaicDrift.conf"
        for setting in "${wayland_settings[@]}"; do
            [ "$speed" = 100 ] || [ "$setting" = "${wayland_settings[0]}" ] || continue
            for build in "${builds[@]}"; do
                cp "${program[$build]}" "$work/mosaicDrift"
                report "$(printf '%-10s %-10s %-26s %-8s' "$name" "speed $speed" "${setting#X=}" "$build")" \
                    "$(DISPLAY_REQUESTS=$work/requests measure "$compositor" "$speed" env -u DISPLAY \
                        WAYLAND_DISPLAY="$socket" SDL_VIDEODRIVER=wayland "$setting" ./mosaicDrift /s)" saver
            done
        done
    done
}

wayland_section() {
    ensure_packages "${DESKTOP_PACKAGES[@]}" "${IDLE_PACKAGES[@]}"
    local session=$work/wayland compositor
    # sway refuses root: it runs as nobody, in a folder of its own; the saver reaches its socket.
    mkdir -p "$session/run"
    chmod 755 "$work" "$session"
    chown 65534:65534 "$session/run"
    chmod 700 "$session/run"
    printf 'output HEADLESS-1 resolution 1024x768 bg #000000 solid_color\nxwayland disable\ndefault_border none\n' \
        >"$session/sway.conf"
    env -i PATH="$PATH" HOME="$session" XDG_RUNTIME_DIR="$session/run" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman setpriv --reuid=65534 --regid=65534 --clear-groups \
        sway -c "$session/sway.conf" >"$session/sway.log" 2>&1 &
    compositor=$!
    for _ in $(seq 100); do [ -e "$session/run/wayland-1" ] && break; sleep 0.1; done
    XDG_RUNTIME_DIR=$session/run on_compositor sway wayland-1 "$compositor"
    kill "$compositor"
    wait "$compositor" || true

    # GNOME Shell with a session bus and a stand-in logind of its own; its overview, shown once it
    # has started, is left first, and its start-up settles: for half a minute after it, GNOME
    # Shell's own work more than doubles what a frame costs it.
    (
        session_pids=()
        start_session "$session"
        /usr/bin/python3 -m dbusmock --system --template logind >/dev/null 2>&1 &
        session_pids+=($!)
        gnome-shell --headless --virtual-monitor 1024x768 --wayland-display bench >"$session/shell.log" 2>&1 &
        compositor=$!
        session_serves org.gnome.Shell.Screenshot || echo "display-bench: GNOME Shell never served its screenshots" >&2
        "$root/tests/desktop/session_helper.py" gnome-leave-overview
        sleep 30
        on_compositor "GNOME" bench "$compositor"
        kill "$compositor"
        wait "$compositor" || true
        kill "${session_pids[@]}"
        wait "${session_pids[@]}" 2>/dev/null || true
    ) 2> >(grep -v -e '^Couldn.t open plugin directory' -e '^No plugins found' >&2)
}

arrival_section() {
    local runtime build folder leader hidden coloured times
    for runtime in default classic; do
        for build in "${builds[@]}"; do
            times=()
            saver_on_monitors 2 3 "$build"
            read -r hidden coloured leader < <(env $(runtime_environment "$runtime") build/bench/cover_time \
                $(monitor_areas 2) -- "$folder/mosaicDrift" /s)
            for _ in $(seq 10); do
                read -r hidden coloured _ < <(build/bench/cover_time 2048,0,1024,768 -- \
                    xrandr --setmonitor third 1024/271x768/203+2048+0 none)
                times+=("$coloured")
                xrandr --delmonitor third >/dev/null
                sleep 1
            done
            stop_saver "$leader"
            printf '%s\n' "${times[@]}" | sort -n | awk -v label="$runtime $build" '
                { t[NR] = $1 } END { printf "a monitor added, %-16s mosaic on it after %4d ms (median of %d), %4d ms at worst\n",
                    label, (t[int((NR + 1) / 2)] + t[int(NR / 2) + 1]) / 2, NR, t[NR] }'
        done
    done
}

yielding_section() {
    local monitors runtime build folder leader alone beside rounds hidden coloured
    for monitors in 1 2; do
        for runtime in default classic; do
            for build in "${builds[@]}"; do
                alone=0 beside=0
                saver_on_monitors "$monitors" "$monitors" "$build"
                for _ in $(seq 5); do
                    rounds=$(build/bench/work_rate "$seconds" "$(nproc)")
                    alone=$((alone + rounds))
                    read -r hidden coloured leader < <(env $(runtime_environment "$runtime") build/bench/cover_time \
                        $(monitor_areas "$monitors") -- "$folder/mosaicDrift" /s)
                    rounds=$(build/bench/work_rate "$seconds" "$(nproc)")
                    beside=$((beside + rounds))
                    stop_saver "$leader"
                done
                awk -v label="$monitors monitor(s), $runtime $build" -v jobs="$(nproc)" -v alone="$alone" -v beside="$beside" \
                    'BEGIN { printf "a job of %d processes beside the saver, %-28s %.2f of the work it does alone\n",
                        jobs, label ":", beside / alone }'
            done
        done
    done
}

for section in frames wine monitors wayland arrival yielding; do
    if wants "$section"; then
        echo "== $section"
        "${section}_section"
    fi
done
