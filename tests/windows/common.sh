# Sourced by the Windows tests that run the screen saver under wine on a virtual X server:
# waiting for windows, answering the reset's message boxes, and reading the mosaic off the screen.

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

# Checks that the WIDTH x HEIGHT screen shows ROWS x COLS tiles of one colour each, in at least
# MIN_COLOURS colours; waits first for the saver's colour to come.
expect_tiles() {
    local width=$1 height=$2 rows=$3 cols=$4 min_colours=$5 shot
    shot=$(mktemp)
    for _ in $(seq 1 50); do
        xwd -root -silent | convert xwd:- -depth 8 rgb:"$shot"
        [ "$(tr -d '\0' <"$shot" | head -c 1 | wc -c)" = 1 ] && break
        sleep 0.2
    done
    sleep 1
    xwd -root -silent | convert xwd:- -depth 8 rgb:"$shot"
    /usr/bin/python3 - "$shot" "$width" "$height" "$rows" "$cols" "$min_colours" <<'PY' \
        || { rm -f "$shot"; fail "the screen does not show $cols x $rows tiles of one colour each"; }
import sys
path, width, height, rows, cols, least = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, "rb").read()
assert len(data) == width * height * 3, len(data)
tile_w, tile_h = width // cols, height // rows
colours = set()
for row in range(rows):
    for col in range(cols):
        first = None
        for y in range(row * tile_h, row * tile_h + tile_h):
            start = (y * width + col * tile_w) * 3
            line = data[start:start + tile_w * 3]
            if first is None:
                first = line[:3]
            if line != first * tile_w:
                sys.exit(f"tile {row},{col} is not one colour")
        colours.add(first)
if len(colours) < least:
    sys.exit(f"only {len(colours)} colours")
PY
    rm -f "$shot"
}
