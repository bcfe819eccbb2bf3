# Sourced by ./test.sh and scripts/stress-tests.sh: makes the script the reaper of everything it
# starts, so that whatever a stage leaves behind when it fails or is interrupted (a server that
# left its session, a bus daemon a program launched, a test's children) is still the script's own
# to end. The kernel hands an orphaned process to the nearest reaper among its ancestors instead
# of to init; end_descendants then ends every descendant by process id (scripts/reaper.py).

reaper_helper=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/reaper.py

# Runs the script again ($0 with the arguments given) as a reaper of its descendants, in the same
# process; does nothing when it already is one, or without python3 (not on a Debian machine).
become_reaper() {
    if [ "${MOSAICDRIFT_REAPER:-}" != "$$" ] && [ -x /usr/bin/python3 ]; then
        export MOSAICDRIFT_REAPER=$$
        exec /usr/bin/python3 -c '
import ctypes, os, sys
PR_SET_CHILD_SUBREAPER = 36
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("reaper: " + os.strerror(ctypes.get_errno()))
os.execv(sys.argv[1], sys.argv[1:])' "$BASH" "$0" "$@"
    fi
}

# Ends every descendant of the script, and reaps them.
end_descendants() {
    if [ "${MOSAICDRIFT_REAPER:-}" = "$$" ]; then
        /usr/bin/python3 "$reaper_helper" "$$"
        wait 2>/dev/null || true
    fi
}
