# Sourced: a virtual X server for the scripts and the tests on a machine without a display.

# Prints the width and height that a configuration file asks for (1024 768 where it says
# nothing usable), reading its lines the way the program does.
configured_size() {
    awk '
        /^#/ || /^\r/ { next }
        {
            p = index($0, "="); if (p == 0) next
            key = substr($0, 1, p - 1); sub(/ +$/, "", key)
            value = substr($0, p + 1); sub(/^[ \t\n\v\f\r]+/, "", value)
            if (match(value, /^[+-]?[0-9]+/)) setting[key] = substr(value, 1, RLENGTH) + 0
        }
        END {
            w = ("xRes" in setting && setting["xRes"] > 0) ? setting["xRes"] : 1024
            h = ("yRes" in setting && setting["yRes"] > 0) ? setting["yRes"] : 768
            print w, h
        }' "$1"
}

# Starts Xvfb on a free display number of its own choosing and exports DISPLAY.
start_xvfb() {
    local width=$1 height=$2 fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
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
