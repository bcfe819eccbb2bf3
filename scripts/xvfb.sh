# Sourced: a virtual X server for the scripts and the tests on a machine without a display. A
# server started is stopped when the script ends, if nothing stopped it before (at-exit.sh).
source "$(dirname "${BASH_SOURCE[0]}")/at-exit.sh"

# Starts Xvfb on a free display number of its own choosing and exports DISPLAY.
start_xvfb() {
    [ -n "${xvfb_stopped_at_exit:-}" ] || { at_exit stop_xvfb; xvfb_stopped_at_exit=1; }
    local width=$1 height=$2 fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # It does not reset when its last client leaves, which would forget monitors set with xrandr.
    Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local number=""
    read -r -t 20 number <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "mosaicDrift: the virtual X server did not start" >&2
        exit 1
    fi
    export DISPLAY=":$number"
}

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    fi
}

# Writes the screen as 8-bit RGB triples, row after row, to FILE. A test may put another screen
# in its place.
screen_rgb() { xwd -root -silent | convert xwd:- -depth 8 rgb:"$1"; }

# Waits until the screen shows a colour other than black, for SECONDS at most (default 10).
wait_for_colour() {
    local shot tries=$(( ${1:-10} * 5 ))
    shot=$(mktemp)
    for _ in $(seq 1 "$tries"); do
        screen_rgb "$shot"
        [ "$(tr -d '\0' <"$shot" | head -c 1 | wc -c)" = 1 ] && break
        sleep 0.2
    done
    rm -f "$shot"
}

# Runs the saver PROGRAM (its configuration beside it) on a virtual X server of the configured
# size, as the build's HELPER (mosaicDrift-default-config) reads it, for about three seconds,
# saves a screenshot to OUTPUT, and ends the saver with a key press. Fails when the saver does
# not end with status 0.
capture_saver() {
    local program=$1 output=$2 helper=$3 width height saver status
    read -r width height < <("$helper" --screen-size "$(dirname "$program")/mosaicDrift.conf")
    start_xvfb "$width" "$height"
    "$program" /s &
    saver=$!
    sleep 3
    import -window root "$output"
    xdotool key space
    for _ in $(seq 50); do
        kill -0 "$saver" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$saver" 2>/dev/null; then
        kill -TERM "$saver"
    fi
    status=0
    wait "$saver" || status=$?
    stop_xvfb
    if [ "$status" -ne 0 ]; then
        echo "mosaicDrift: the saver ended with status $status" >&2
        return 1
    fi
}
