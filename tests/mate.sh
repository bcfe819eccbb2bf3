#!/usr/bin/env bash
# MATE's screen saver (mate-screensaver; Xfce's grew out of it and reads the same entries) runs
# mosaicDrift from the Debian package's entry: with the package installed, its theme chosen and
# the lock off, activating shows the mosaic in the host's window, tile by tile, from the user's own
# configuration (read through the link among the hacks); deactivating ends the saver, and so does
# SIGTERM to the host. The host, its session bus and the saver run as the user nobody, on a
# virtual X server of the test's own. The package is installed for the test and removed after it,
# so the test needs root, and it leaves alone a machine that has the package installed already.
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/windows/common.sh"
source "$source_dir/scripts/packages.sh"
test_label=mate
if [ "$(id -u)" -ne 0 ]; then
    echo "mate: installing the package needs root: skipped"
    exit 77
fi
if dpkg-query -W -f='${Status}' mosaicdrift 2>/dev/null | grep -q 'ok installed'; then
    echo "mate: the package is installed on this machine already, and stays as it is: skipped"
    exit 77
fi

# dpkg, in its turn among the project's installs (./test.sh installs the Windows build's packages
# while the tests run), and waiting while the system's own upgrades hold dpkg's lock.
dpkg_waiting() {
    with_package_lock dpkg_when_free "$@"
}
dpkg_when_free() {
    local said
    for _ in $(seq 1200); do
        said=$(dpkg "$@" 2>&1) && return 0
        [[ "$said" == *"lock"* ]] || { echo "$said"; return 1; }
        sleep 0.5
    done
    echo "$said"
    return 1
}

scratch_folder work /tmp/mosaicDrift-mate.XXXXXX
chmod 755 "$work"
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
installed=""
host=""
bus=""
cleanup() {
    [ -z "$host" ] || { kill "$host" 2>/dev/null || true; wait "$host" 2>/dev/null || true; }
    [ -z "$bus" ] || kill "$bus" 2>/dev/null || true
    [ -z "$installed" ] || dpkg_waiting -r mosaicdrift >/dev/null 2>&1 || true
}
at_exit cleanup

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/mosaicdrift_*.deb)
dpkg-deb -x "$deb" "$work/unpacked"
entry=usr/share/applications/screensavers/mosaicDrift.desktop
[ -f "$work/unpacked/$entry" ] || fail "the package has no /$entry"
[ "$(readlink "$work/unpacked/usr/libexec/xscreensaver/mosaicDrift")" = ../../bin/mosaicDrift ] \
    || fail "the package's hack is not a relative link to the program"
installed=yes
dpkg_waiting -i "$deb" >"$work/dpkg.log" 2>&1 || fail "the package does not install: $(cat "$work/dpkg.log")"

# The user's own configuration: 15 x 20 tiles, where the package's has 48 x 64.
mkdir -p "$work/home/.config/mosaicDrift" "$work/run"
printf 'xRes = 64\nyRes = 48\nbpp = 32\nrows = 15\ncols = 20\nspeed = 300\n' >"$work/home/.config/mosaicDrift/mosaicDrift.conf"
chown -R 65534:65534 "$work/home" "$work/run"
chmod 700 "$work/run"
start_xvfb 640 480

# The settings go through dconf, which the session bus starts with the bus's own environment.
user=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
    XDG_CURRENT_DESKTOP=MATE DISPLAY="$DISPLAY")
"${as_nobody[@]}" "${user[@]}" dbus-daemon --session --fork --print-address=3 --print-pid=4 \
    3>"$work/bus.address" 4>"$work/bus.pid"
bus=$(cat "$work/bus.pid")
user+=(DBUS_SESSION_BUS_ADDRESS="$(cat "$work/bus.address")")
as_user() { "${as_nobody[@]}" "${user[@]}" "$@"; }
as_user gsettings set org.mate.screensaver mode single
as_user gsettings set org.mate.screensaver themes "['screensavers-mosaicDrift']"
as_user gsettings set org.mate.screensaver lock-enabled false

start_host() {
    "${as_nobody[@]}" "${user[@]}" mate-screensaver --no-daemon >"$work/host.log" 2>&1 &
    host=$!
    for _ in $(seq 100); do as_user mate-screensaver-command --query >/dev/null 2>&1 && return 0; sleep 0.1; done
    fail "mate-screensaver did not start: $(cat "$work/host.log")"
}
savers() { pgrep -u 65534 -x mosaicDrift || true; }
running() {
    for _ in $(seq 100); do [ -n "$(savers)" ] && return 0; sleep 0.1; done
    fail "activating did not start the saver: $(cat "$work/host.log")"
}
gone() {
    for _ in $(seq 100); do [ -z "$(savers)" ] && return 0; sleep 0.1; done
    fail "$1: the saver is still running: $(savers)"
}

start_host
as_user mate-screensaver-command --activate >/dev/null
running
[ "$(savers | wc -l)" = 1 ] || fail "more than one saver in the host's window: $(savers)"
saver=$(savers)
[ "$(readlink "/proc/$saver/exe")" = /usr/bin/mosaicDrift ] || fail "the saver is not the installed program"
[ "$(tr '\0' ' ' <"/proc/$saver/cmdline")" = "/usr/libexec/xscreensaver/mosaicDrift /s " ] \
    || fail "the host did not start the entry's command: $(tr '\0' ' ' <"/proc/$saver/cmdline")"
expect_tiles 640 480 15 20 100
as_user mate-screensaver-command --deactivate >/dev/null
gone "deactivated"

as_user mate-screensaver-command --activate >/dev/null
running
kill -TERM "$host"
wait "$host" 2>/dev/null || true
host=""
gone "the host ended with SIGTERM"
echo "mate: the entry is listed and started, the mosaic fills the host's window, deactivating or ending the host ends it"
