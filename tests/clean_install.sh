#!/usr/bin/env bash
# The Debian package installed as people install it: into a clean Debian root of the machine's
# own release (mmdebstrap), with apt, which brings its dependencies and nothing else of ours. A
# new user starts `mosaicDrift /s` from their home and from /, as the settings entry's action
# line says it, and root does from its home: each first start shows the mosaic on a virtual X
# server (the screen read back), says nothing (no message, no reset), ends on a key with status
# 0, and writes nothing into the home or into /usr. `apt purge` then leaves nothing of the
# package's. Only root can make such a root; the X server is the machine's, its socket shown
# inside the root.
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/scripts/xvfb.sh"
scratch_folder work /tmp/mosaicDrift-clean-install.XXXXXX
fail() { echo "clean install: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(cd "$work" && ls mosaicdrift_*.deb)
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
root=$work/root
mmdebstrap --quiet --variant=apt --customize-hook="copy-in $work/$deb /tmp" \
    --customize-hook="chroot \"\$1\" apt-get install -y -q --no-install-recommends /tmp/$deb" \
    --customize-hook='chroot "$1" useradd --create-home --uid 1000 ann' \
    --customize-hook="rm \"\$1/tmp/$deb\"" "$release" "$root" >"$work/mmdebstrap.log" 2>&1 \
    || fail "mmdebstrap: $(tail -20 "$work/mmdebstrap.log")"
[ -x "$root/usr/bin/mosaicDrift" ] || fail "the package did not install /usr/bin/mosaicDrift"

start_xvfb 1024 768
mkdir -p "$root/tmp/.X11-unix"
# Runs a command in the root as USER (a name there) from FOLDER, with /proc and the X server's
# socket, as a session would start it.
in_root() {
    local user=$1 folder=$2 home
    shift 2
    home=$(awk -F: -v user="$user" '$1 == user { print $6 }' "$root/etc/passwd")
    unshare --mount --propagation private sh -c '
        root=$1; shift
        mount -t proc proc "$root/proc" && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" || exit 99
        exec "$@"' sh "$root" chroot --userspec="$user:$user" "$root" env -i HOME="$home" USER="$user" \
        PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" sh -c 'cd "$0" && exec "$@"' "$folder" "$@"
}
# What lies in the home and /usr, with each file's size and time.
state_of() { (cd "$root" && find "$1" -printf '%p %s %T@\n' | sort); }

# The settings entry's "show the saver now" line, as a launcher runs it.
action=$(awk '/^\[Desktop Action show\]/ { found = 1 } found && /^Exec=/ { sub(/^Exec=/, ""); print; exit }' \
    "$root/usr/share/applications/io.github.mosaicdrift.desktop")
[ "$action" = "mosaicDrift /s" ] || fail "the entry's action is not mosaicDrift /s: $action"

for start in "ann /home/ann" "ann /" "ann-entry /home/ann" "root /root"; do
    read -r who folder <<<"$start"
    user=${who%-entry}
    home=$(awk -F: -v user="$user" '$1 == user { print $6 }' "$root/etc/passwd")
    home_before=$(state_of "${home#/}")
    usr_before=$(state_of usr)
    # shellcheck disable=SC2086
    in_root "$user" "$folder" $action >"$work/out" 2>"$work/err" &
    saver=$!
    wait_for_colour 30
    sleep 1
    shot=$work/shot
    screen_rgb "$shot"
    said=$(/usr/bin/python3 "$source_dir/tests/windows/tiles.py" "$shot" 1024 768 48 64 1000 2>&1) \
        || { kill "$saver" 2>/dev/null || true; fail "$start: the first start shows no default mosaic: $said; $(cat "$work/err")"; }
    xdotool key space
    status=0
    wait "$saver" || status=$?
    [ "$status" = 0 ] || fail "$start: a key ended the saver with status $status: $(cat "$work/err")"
    [ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "$start: it said: $(cat "$work/out" "$work/err")"
    [ "$(state_of "${home#/}")" = "$home_before" ] || fail "$start: it wrote into $home: $(diff <(echo "$home_before") <(state_of "${home#/}"))"
    [ "$(state_of usr)" = "$usr_before" ] || fail "$start: it wrote into /usr: $(diff <(echo "$usr_before") <(state_of usr))"
    echo "clean install, $start: the mosaic at the first start, nothing said, nothing written"
done

files=$(chroot "$root" dpkg-query -L mosaicdrift)
chroot "$root" apt-get purge -y -q mosaicdrift >"$work/purge.log" 2>&1 || fail "apt purge: $(cat "$work/purge.log")"
left=""
while read -r file; do
    [ -z "$file" ] || [ -d "$root$file" ] || [ ! -e "$root$file" ] || left+=" $file"
done <<<"$files"
[ -z "$left" ] || fail "apt purge left:$left"
[ ! -e "$root/etc/xdg/mosaicDrift" ] || fail "apt purge left /etc/xdg/mosaicDrift"
echo "clean install: apt purge leaves nothing of the package's"
