# Sourced by ./test.sh (after scripts/reaper.sh): how it runs its stages. A stage in the
# foreground is one that an interrupt ends at once; a stage in the background runs beside the
# others with its output in a log of its own, and when it fails it says so at once: the script
# ends then, with the end of that log, whatever else is running (its EXIT trap ends the rest).

stages_script=$$
stage_failure=$(mktemp)
background_stages=()

# Runs a command as a stage of its own that an interrupt ends at once: a shell that waits for a
# command in the foreground hears a signal only once the command has ended.
stage() {
    "$@" &
    wait $!
}

# NAME LOG COMMAND...: runs the command beside the script's other stages, its output in LOG; its
# process id is left in stage_pid.
background_stage() {
    local name=$1 log=$2
    shift 2
    (
        # The command stops at its first failure, as the script's own lines do.
        set +e
        (
            set -e
            "$@"
        ) >"$log" 2>&1
        status=$?
        if [ "$status" -ne 0 ]; then
            printf '%s\n%s\n' "$name" "$log" >"$stage_failure"
            kill -USR1 "$stages_script" 2>/dev/null || true
        fi
        exit "$status"
    ) &
    stage_pid=$!
    background_stages+=("$stage_pid")
}

# What the script hears when a stage in the background failed.
stage_failed() {
    local name log
    { read -r name && read -r log; } <"$stage_failure"
    tail -60 "$log"
    echo "mosaicDrift: $name failed ($log)" >&2
    exit 1
}
trap stage_failed USR1

# Waits for a stage in the background to end; the script ends if it failed.
wait_for_stage() {
    wait "$1" || stage_failed
}

# Ends the stages in the background that still run.
end_background_stages() {
    local pid
    for pid in "${background_stages[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -f "$stage_failure"
}
