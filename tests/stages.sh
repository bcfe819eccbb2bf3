#!/usr/bin/env bash
# What ./test.sh leaves behind when a stage fails, or when it is interrupted: nothing. A script
# made as ./test.sh is (scripts/reaper.sh, scripts/stages.sh) runs a stage in the background that
# starts a virtual X server and a daemon that leaves its session, as wine's start leaves a bus
# daemon, and a package manager, which must be let finish; then a stage fails, or the script is
# told to stop, or another stage in the background fails while a long one runs in the foreground:
# that ends the script at once, with the failed stage's name and the end of its log.
set -euo pipefail
source_dir=$1
source "$source_dir/scripts/at-exit.sh"
scratch_folder work
fail() { echo "stages: $*" >&2; exit 1; }

# A package manager that takes a moment and must not be cut short.
mkdir -p "$work/bin"
printf '#!/bin/sh\nsleep 2\ntouch "%s/installed"\n' "$work" >"$work/bin/apt-get"
chmod +x "$work/bin/apt-get"

cat >"$work/stages" <<EOF
#!/usr/bin/env bash
set -euo pipefail
source "$source_dir/scripts/reaper.sh"
become_reaper "\$@"
source "$source_dir/scripts/stages.sh"
trap 'end_background_stages; end_descendants' EXIT
trap 'exit 130' INT TERM
servers() {
    Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    echo \$! >"$work/server"
    setsid sh -c 'sleep 300 & echo \$! >"$work/daemon"' &
    "$work/bin/apt-get" &
    sleep 300
}
background_stage "the servers" "$work/servers.log" servers
# Ready once everything the checks read is written: the server's display and its process, and
# the daemon's process (on a busy machine the server may answer before its process is noted).
until [ -s "$work/display" ] && [ -s "$work/server" ] && [ -s "$work/daemon" ]; do sleep 0.05; done
echo ready
if [ "\$1" = fail ]; then
    false
fi
if [ "\$1" = background ]; then
    failing() {
        echo "what the failing stage said"
        sleep 1
        false
        echo "never said"
    }
    background_stage "a stage beside" "$work/beside.log" failing
fi
stage sleep 300
EOF
chmod +x "$work/stages"

for way in fail interrupt background; do
    rm -f "$work"/{display,server,daemon,installed}
    "$work/stages" "$way" >"$work/said" 2>&1 &
    stages=$!
    until grep -q ready "$work/said" 2>/dev/null; do
        kill -0 "$stages" 2>/dev/null || fail "$way: the stages ended before they were ready: $(cat "$work/said")"
        sleep 0.05
    done
    [ "$way" != interrupt ] || kill -TERM "$stages"
    begun=$SECONDS
    status=0
    wait "$stages" || status=$?
    [ "$status" -ne 0 ] || fail "$way: the script ended with status 0"
    if [ "$way" = background ]; then
        # Long before the stage in the foreground would have ended.
        [ $((SECONDS - begun)) -lt 60 ] || fail "$way: the script ran on after the stage beside it failed"
        grep -q "^mosaicDrift: a stage beside failed ($work/beside.log)" "$work/said" \
            || fail "$way: the failed stage was not named: $(cat "$work/said")"
        grep -q "^what the failing stage said" "$work/said" || fail "$way: its log was not shown: $(cat "$work/said")"
        ! grep -q "never said" "$work/said" || fail "$way: the stage went on past its failure"
    fi
    for started in server daemon; do
        pid=$(cat "$work/$started")
        ! kill -0 "$pid" 2>/dev/null || fail "$way: the $started ($pid) was left running"
    done
    [ -e "$work/installed" ] || fail "$way: the package manager was cut short"
    echo "stages, $way: nothing left, the package manager let finish"
done
