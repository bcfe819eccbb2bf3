# Sourced by the Windows tests that run the screen saver under wine on a virtual X server:
# their scratch folder and display, waiting for windows, answering the reset's message boxes, and
# reading the mosaic off the screen. WINEPREFIX is set before it is sourced.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"

# The prefix that runs a program as the unprivileged user nobody, for the tests run as root.
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# Makes $work, a scratch folder in the system's /tmp that any user may enter (the unprivileged
# user runs what lies there, wherever the checkout and the build lie), starts a virtual X server
# of 1024 x 768, and has both go when the test ends, with the wine servers it started and what
# the test's own `extra_cleanup` ends. `fail` says what failed, after LABEL.
begin_windows_test() {
    test_label=$1
    scratch_folder work "/tmp/mosaicDrift-$test_label.XXXXXX"
    chmod 755 "$work"
    at_exit end_windows_test
    # A wine server left by an earlier test, started without this display, would keep the
    # programs that join it from showing windows.
    wineserver -k 2>/dev/null || true
    start_xvfb 1024 768
}
end_windows_test() {
    wineserver -k 2>/dev/null || true
    ! declare -F extra_cleanup >/dev/null || extra_cleanup
    stop_xvfb
}
fail() { echo "$test_label: $*" >&2; exit 1; }

# Waits for a top-level window whose name matches, and prints its id.
window() {
    local pattern=$1 id=""
    for _ in $(seq 1 150); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# Waits for the message box with this caption and dismisses it with Return.
answer_box() {
    local box
    box=$(window "^$1\$") || fail "no box captioned $1"
    xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key --window "$box" Return
}

# In FOLDER, starts the saver with /s through the runner and program given after it, answers
# the reset's two boxes in their order, and checks that it then ended with status 0.
reset_through_boxes() {
    local folder=$1 pid status=0
    shift
    (cd "$folder" && "$@" /s) &
    pid=$!
    answer_box Error
    answer_box mosaicDrift
    wait $pid || status=$?
    [ "$status" = 0 ] || fail "the reset ended with status $status"
}

# What the X server draws as the pointer now: "VISIBLE SIZE DIGEST" (tests/e2e/pointer_image.py).
pointer_image() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../e2e/pointer_image.py"; }

# Starts the saver in FOLDER through the runner and program given after the tiles it must show,
# checks that the screen shows ROWS x COLS tiles in at least LEAST colours and no pointer over
# them in a window titled mosaicDrift, and ends it with a key, which must leave status 0 and the
# pointer from before.
expect_saver_tiles() {
    local folder=$1 rows=$2 cols=$3 least=$4 pid status=0 before during
    shift 4
    xdotool mousemove 512 384
    before=$(pointer_image)
    (cd "$folder" && "$@" /s) &
    pid=$!
    sleep 2
    expect_tiles 1024 768 "$rows" "$cols" "$least"
    xdotool mousemove 600 400
    during=$(pointer_image)
    xdotool search --onlyvisible --name '^mosaicDrift$' >/dev/null || fail "$*: no window titled mosaicDrift"
    xdotool key space
    wait $pid || status=$?
    [ "$status" = 0 ] || fail "$*: a key ended the saver with status $status"
    [ "${during%% *}" = 0 ] || fail "$*: the pointer shows over the saver ($during)"
    [ "$(pointer_image)" = "$before" ] || fail "$*: the pointer from before is not back"
}

# Starts the saver in FOLDER through the runner and program given after it, and checks that the
# screen shows its frames at the display's pace: over two seconds, no more than a display of
# 60 Hz shows (the virtual server's mode tells no rate, which is 60), counted from the server's
# news of drawing, which a busy machine can only lower; and more than a stalled pace would show.
# Then ends it with a key, which must leave status 0.
expect_display_pace() {
    local folder=$1 pid frames status=0
    shift
    (cd "$folder" && "$@" /s) &
    pid=$!
    wait_for_colour
    frames=$(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../e2e/frame_count.py" 2)
    xdotool key space
    wait $pid || status=$?
    # A refresh at each end of the span, and a tenth for the clocks' differences.
    [ "$frames" -le 134 ] || fail "$frames frames in two seconds: more than 60 a second"
    [ "$frames" -ge 5 ] || fail "$frames frames in two seconds: the frames stall"
    [ "$status" = 0 ] || fail "$*: a key ended the saver with status $status"
}

# Checks that the WIDTH x HEIGHT screen shows ROWS x COLS tiles, each of one colour where the
# rendering rules put it (tests/windows/tiles.py), in at least LEAST colours; waits first for the
# saver's colour to come. A screenshot taken while a frame is being shown may catch it half drawn:
# a few are taken before the check counts as failed.
expect_tiles() {
    local width=$1 height=$2 rows=$3 cols=$4 least=$5 shot said=""
    wait_for_colour
    shot=$(mktemp)
    sleep 1
    for _ in 1 2 3 4 5; do
        screen_rgb "$shot"
        said=$(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/tiles.py" "$shot" "$width" "$height" "$rows" "$cols" \
            "$least" 2>&1) && { rm -f "$shot"; return 0; }
        sleep 0.3
    done
    rm -f "$shot"
    fail "the screen does not show $cols x $rows tiles of one colour each: $said"
}
