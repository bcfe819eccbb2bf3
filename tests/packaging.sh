#!/usr/bin/env bash
# The manual page renders without warnings, cmake --install places the program and the page,
# and cpack makes a Debian package with the expected relations that lintian, Debian's own
# checker, accepts without an error or a warning. The installed program, and the
# one the package unpacks, serve a user who may not write their folder from the user's own
# configuration: the first start resets it there, the next runs the saver; with the package's
# configuration for every user in /etc/xdg, the first start runs the saver. The settings entries
# pass both validators, the desktops' own lookup finds them on the desktops they are for, opening
# one opens the user's configuration and each action runs what it says; every icon, at every size
# and on Windows, is the one mosaic.
set -euo pipefail
source=$1
build=$2
# The unprivileged user runs what lies here: a scratch folder in the system's /tmp, which any
# user may enter, wherever the checkout and the build lie.
source "$source/scripts/at-exit.sh"
scratch_folder work /tmp/mosaicDrift-packaging.XXXXXX
# The saver a check started, stopped by its process id whatever happens: one left running would
# count among the next test's savers.
saver=""
end_saver() { [ -z "$saver" ] || kill -KILL "$saver" 2>/dev/null || true; }
at_exit end_saver
fail() { echo "packaging: $*" >&2; exit 1; }

manual=$build/package/mosaicDrift.6
for page_file in "$manual" "$build/package/mosaicDrift-idle.1"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page_file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual page $page_file renders with warnings: $warnings"
    page=$(MANWIDTH=80 man -l "$page_file" 2>/dev/null)
    grep -q 'EXIT STATUS' <<<"$page" || fail "the manual page $page_file is empty"
done
version=$(sed -n 's/^project(mosaicDrift VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] && grep -q "^\.TH MOSAICDRIFT 6 \"[A-Z][a-z]* [0-9]\{4\}\" \"mosaicDrift $version\"" "$manual" \
    || fail "the manual page's header lacks the version $version or a date: $(head -1 "$manual")"

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
[ -x "$work/root/usr/bin/mosaicDrift" ] || fail "no /usr/bin/mosaicDrift after install"
[ -f "$work/root/usr/share/man/man6/mosaicDrift.6.gz" ] || fail "no manual page after install"
cmp -s <(gzip -dc "$work/root/usr/share/man/man6/mosaicDrift.6.gz") "$manual" || fail "the installed manual page is not the page"
# The idle watcher beside the saver, its page, and its user unit, which starts it where it was
# installed, with the graphical session, once a user enables it.
[ -x "$work/root/usr/bin/mosaicDrift-idle" ] || fail "no /usr/bin/mosaicDrift-idle after install"
[ -f "$work/root/usr/share/man/man1/mosaicDrift-idle.1.gz" ] || fail "no manual page of the idle watcher after install"
unit=$work/root/usr/lib/systemd/user/mosaicDrift-idle.service
[ -f "$unit" ] || fail "no user unit after install"
for line in 'ExecStart=/usr/bin/mosaicDrift-idle' 'PartOf=graphical-session.target' \
    'WantedBy=graphical-session.target' 'Restart=on-failure' 'Documentation=man:mosaicDrift-idle(1)'; do
    grep -qxF "$line" "$unit" || fail "the user unit lacks $line: $(cat "$unit")"
done

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/mosaicdrift_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ "$(dpkg-deb -f "$deb" Section)" = x11 ] || fail "the package's section is not x11"
# Either SDL runtime; the other libraries with the versions their packages ask for.
[[ "$depends" == *"libsdl1.2-compat-shim | libsdl1.2debian (>= 1.2.15)"* ]] || fail "Depends lacks the SDL runtime: $depends"
[[ "$depends" =~ libc6\ \(\>=\ [0-9.]+\) && "$depends" =~ libstdc\+\+6\ \(\>=\ [0-9.]+\) ]] \
    || fail "Depends lacks the versions of the C and C++ libraries: $depends"
[[ "$depends" == *"xdg-utils"* ]] || fail "Depends lacks xdg-utils: $depends"
[[ "$recommends" == *"zenity"* && "$recommends" == *"x11-utils"* ]] || fail "Recommends: $recommends"
contents=$(dpkg-deb -c "$deb")
grep -q './usr/bin/mosaicDrift$' <<<"$contents" || fail "the package lacks the program"
for file in usr/share/man/man6/mosaicDrift.6.gz usr/share/xscreensaver/config/mosaicDrift.xml \
    usr/bin/mosaicDrift-idle usr/share/man/man1/mosaicDrift-idle.1.gz usr/lib/systemd/user/mosaicDrift-idle.service \
    usr/share/applications/screensavers/mosaicDrift.desktop \
    usr/share/doc/mosaicdrift/copyright usr/share/doc/mosaicdrift/changelog.gz; do
    grep -q "\./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
# Installing turns the watcher on for nobody: no maintainer script enables the unit.
! dpkg-deb -I "$deb" | grep -qE '^ *[0-9]+ bytes, +[0-9]+ lines +\*? *(postinst|preinst|prerm|postrm)' \
    || fail "the package has maintainer scripts: $(dpkg-deb -I "$deb")"
[[ "$depends" == *"libsystemd0"* ]] || fail "Depends lacks the idle watcher's libraries: $depends"
grep -q '\./usr/libexec/xscreensaver/mosaicDrift -> \.\./\.\./bin/mosaicDrift$' <<<"$contents" \
    || fail "the package lacks the link among the hacks"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/xscreensaver/config/mosaicDrift.xml \
    | grep -q '<screensaver name="mosaicDrift" _label="mosaicDrift">' || fail "XScreenSaver's entry does not name the program"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/mosaicDrift >"$work/packaged"
file "$work/packaged" | grep -q ', stripped' || fail "the packaged program is not stripped: $(file "$work/packaged")"
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
! grep -q '^[EW]: ' "$work/lintian" || fail "lintian: $(cat "$work/lintian")"
grep -q '^\./etc/xdg/mosaicDrift/mosaicDrift.conf$' <<<"$(dpkg-deb -c "$deb" | awk '{print $6}')" \
    || fail "the package lacks /etc/xdg/mosaicDrift/mosaicDrift.conf"

# As a user who may write only their own folders: an install to a prefix of theirs, its
# configuration for every user under the prefix's etc/xdg, and the Debian package, made with
# nothing written anywhere else. Root writes anywhere, so as root both run where every folder but
# the build's and this test's is read-only (a mount namespace of their own).
only_own_folders() {
    if [ "$(id -u)" -eq 0 ]; then
        unshare --mount --propagation private sh -c '
            mount --bind "$1" "$1" && mount --bind "$2" "$2" && mount -o remount,bind,ro / || exit 99
            shift 2; exec "$@"' sh "$work" "$build" "$@"
    else
        "$@"
    fi
}
mkdir -p "$work/as-user/tmp"
only_own_folders env TMPDIR="$work/as-user/tmp" cmake --install "$build" --prefix "$work/as-user/opt" \
    >"$work/as-user/install.log" 2>&1 || fail "cmake --install to a prefix of the user's: $(cat "$work/as-user/install.log")"
[ -x "$work/as-user/opt/bin/mosaicDrift" ] || fail "no bin/mosaicDrift under the user's prefix"
cmp -s "$work/as-user/opt/etc/xdg/mosaicDrift/mosaicDrift.conf" "$build/package/mosaicDrift.conf" \
    || fail "no etc/xdg/mosaicDrift/mosaicDrift.conf under the user's prefix"
(cd "$work/as-user" && only_own_folders env TMPDIR="$work/as-user/tmp" \
    cpack -G DEB --config "$build/CPackConfig.cmake" >"$work/as-user/cpack.log" 2>&1) \
    || fail "cpack -G DEB as a user: $(cat "$work/as-user/cpack.log")"
files_of() { dpkg-deb -c "$1" | awk '{print $1, $2, $3, $6}'; }
[ "$(files_of "$(ls "$work"/as-user/mosaicdrift_*.deb)")" = "$(files_of "$deb")" ] \
    || fail "the package made as a user holds other files than the package"
[ ! -e /shlibdeps ] || fail "making the package left /shlibdeps"
# As root (as CI is), the checks run as the unprivileged user nobody, whose home is a folder of
# its own; otherwise as the user running the test, who cannot write the installed folders either.
chmod 755 "$work"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
"$build/mosaicDrift-default-config" "$work/defaults.conf"
# A stand-in for xdg-open, which /c starts: it only records the file it was given.
mkdir -p "$work/bin" "$work/nowhere"
printf '#!/bin/sh\necho "$@" >"$(dirname "$0")/opened"\n' >"$work/bin/xdg-open"
chmod 755 "$work/bin/xdg-open"
chmod 777 "$work/bin"
new_home() {
    local home
    home=$(mktemp -d "$work/home.XXXXXX")
    chmod 755 "$home"
    [ "$(id -u)" -ne 0 ] || chown 65534:65534 "$home"
    echo "$home"
}
# Sets `command` to PROGRAM with HOME and XDG_CONFIG_DIRS, as the unprivileged user.
command_for() {
    command=(env -i PATH="$work/bin:/usr/bin:/bin" HOME="$2" XDG_CONFIG_DIRS="$3" SDL_VIDEODRIVER=dummy
        "${as_user[@]}" "$1")
}
# Starts the saver, which must run until SIGTERM ends it with status 0: it has taken SIGTERM
# over (SigCgt in /proc) once the saver runs.
catches_sigterm() {
    local mask
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (( (0x$mask >> 14) & 1 ))
}
# It starts in a few hundredths of a second; the wait allows for a machine that other stages'
# disk work starves (the libraries of a package just unpacked are read from the disk).
saver_runs() {
    command_for "$@"
    "${command[@]}" /s >"$work/saver.out" 2>&1 &
    saver=$!
    local status=0
    for _ in $(seq 1 300); do
        catches_sigterm "$saver" && break
        kill -0 "$saver" 2>/dev/null || break
        sleep 0.1
    done
    if ! catches_sigterm "$saver"; then
        if kill -0 "$saver" 2>/dev/null; then
            fail "$1: the saver did not take SIGTERM over within 30 s: $(cat "$work/saver.out")"
        fi
        wait "$saver" || status=$?
        saver=""
        fail "$1: the saver ended at once with status $status: $(cat "$work/saver.out")"
    fi
    kill -TERM "$saver"
    wait "$saver" || status=$?
    saver=""
    [ "$status" -eq 0 ] || fail "$1: the saver ended with $status after SIGTERM: $(cat "$work/saver.out")"
}
first_start_check() {
    local program=$1 system=$2 home own said status=0
    # No configuration anywhere: the first start resets the user's own, the next runs the saver.
    home=$(new_home)
    own="$home/.config/mosaicDrift/mosaicDrift.conf"
    command_for "$program" "$home" "$work/nowhere"
    said=$("${command[@]}" /s 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "$program: the first start ended with $status: $said"
    [[ "$said" == *"resetting all to default values"*"please restart the screensaver"* ]] \
        || fail "$program: the first start did not show the reset's two messages: $said"
    cmp -s "$own" "$work/defaults.conf" || fail "$program: no default configuration at $own"
    [ "$(stat -c %a "$(dirname "$own")")" = 700 ] || fail "$program: the configuration's folder is not for the user alone"
    [ ! -e "$(dirname "$program")/mosaicDrift.conf" ] || fail "$program: a file appeared beside the program"
    saver_runs "$program" "$home" "$work/nowhere"

    # The package's configuration for every user: the first start runs the saver, with no
    # message and no file of the user's own; /c starts the user's file as a copy of it.
    [ -f "$system/mosaicDrift/mosaicDrift.conf" ] || fail "no configuration for every user in $system"
    home=$(new_home)
    own="$home/.config/mosaicDrift/mosaicDrift.conf"
    saver_runs "$program" "$home" "$system"
    [ ! -s "$work/saver.out" ] || fail "$program: the first start with the package's configuration said: $(cat "$work/saver.out")"
    [ ! -e "$own" ] || fail "$program: the first start made a file of the user's own"
    status=0
    command_for "$program" "$home" "$system"
    said=$("${command[@]}" /c 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "$program: /c ended with $status: $said"
    cmp -s "$own" "$system/mosaicDrift/mosaicDrift.conf" || fail "$program: /c did not copy the package's configuration to $own"
    [ "$(cat "$work/bin/opened" 2>/dev/null)" = "$own" ] || fail "$program: /c did not open $own"
    rm -f "$work/bin/opened"
}
first_start_check "$work/root/usr/bin/mosaicDrift" "$work/root/etc/xdg"
dpkg-deb -x "$deb" "$work/unpacked"
chmod 755 "$work/unpacked"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = /etc/xdg/mosaicDrift/mosaicDrift.conf ] \
    || fail "the configuration for every user is not a conffile of the package"
first_start_check "$work/unpacked/usr/bin/mosaicDrift" "$work/unpacked/etc/xdg"

# Where Linux users look: the settings entry, its icons and its software-centre metadata.
share=$work/unpacked/usr/share
entry=io.github.mosaicdrift.desktop
hosted=io.github.mosaicdrift.hosted.desktop
for file in "applications/$entry" "applications/$hosted" metainfo/io.github.mosaicdrift.metainfo.xml \
    icons/hicolor/scalable/apps/io.github.mosaicdrift.svg; do
    [ -f "$share/$file" ] || fail "the package lacks /usr/share/$file"
done
for desktop_file in "$share"/applications/*.desktop "$share"/applications/screensavers/*.desktop; do
    said=$(desktop-file-validate "$desktop_file" 2>&1) || fail "desktop-file-validate: $said"
    # Hints are no fault: the screen savers' entry has no main category, as MATE's list wants.
    [ -z "$(grep -v ': hint: ' <<<"$said")" ] || fail "desktop-file-validate: $said"
done
said=$(appstreamcli validate --no-net --pedantic "$share/metainfo/io.github.mosaicdrift.metainfo.xml" 2>&1) \
    || fail "appstreamcli validate: $said"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"/>" \
    "$share/metainfo/io.github.mosaicdrift.metainfo.xml" || fail "the metadata lacks the release $version"
# Every icon, the Windows one too, is the same mosaic: the middle of each tile has the colour the
# scalable icon gives that tile, drawn as the desktops draw icons.
mosaic=$(sed -n 's/.*fill="#\([0-9a-f]\{6\}\)".*/\1/p' "$share/icons/hicolor/scalable/apps/io.github.mosaicdrift.svg" | xargs)
[ "$(wc -w <<<"$mosaic")" -eq 16 ] || fail "the scalable icon is not a mosaic of 16 tiles: $mosaic"
for size in 16 32 48 64 128 256; do
    for icon in "$share/icons/hicolor/${size}x${size}/apps/io.github.mosaicdrift.png" \
        "$share/icons/hicolor/scalable/apps/io.github.mosaicdrift.svg"; do
        said=$(/usr/bin/python3 "$source/tests/desktop_lookup.py" tiles "$icon" "$size" 2>&1) \
            || fail "$icon does not load: $said"
        [ "$said" = "${size}x${size} $mosaic" ] || fail "$icon at $size is not the mosaic $mosaic: $said"
    done
done
for image in 0 1 2 3; do
    tiles=$(/usr/bin/convert "ico:$source/packaging/windows/mosaicDrift.ico[$image]" -sample '4x4!' -depth 8 txt:- \
        | sed -n 's/.* #\([0-9A-F]\{6\}\).*/\1/p' | tr A-F a-f | xargs)
    [ "$tiles" = "$mosaic" ] || fail "image $image of the Windows icon is not the mosaic: $tiles"
done

# The desktops' own lookup finds the entry by its ID; GNOME and KDE Plasma show the one with the
# idle watcher's actions, the other desktops the one without.
# DESKTOP, ARGUMENTS: the entry helper, as on that desktop, with PATH first.
entry_helper() {
    local desktop=$1 path=$2
    shift 2
    env -i PATH="$path:/usr/bin:/bin" XDG_DATA_DIRS="$share" XDG_DATA_HOME="$work/nowhere" \
        XDG_CURRENT_DESKTOP="$desktop" /usr/bin/python3 "$source/tests/desktop_lookup.py" "$@"
}
for case in "GNOME $entry yes" "GNOME $hosted no" "KDE $entry yes" "KDE $hosted no" \
    "MATE $entry no" "MATE $hosted yes" "XFCE $hosted yes" "ubuntu:GNOME $entry yes"; do
    read -r desktop id shown <<<"$case"
    said=$(entry_helper "$desktop" "$work/unpacked/usr/bin" show "$id" 2>&1) || fail "the lookup found no $id: $said"
    [ "$said" = "$shown $share/applications/$id" ] || fail "$id on $desktop: expected shown $shown, got $said"
done
# The entry opens the configuration: gio launch on it starts the packaged mosaicDrift /c, which
# hands the user's own file to the stand-in xdg-open.
home=$(new_home)
own="$home/.config/mosaicDrift/mosaicDrift.conf"
said=$(env -i PATH="$work/bin:$work/unpacked/usr/bin:/usr/bin:/bin" HOME="$home" XDG_CONFIG_DIRS="$work/unpacked/etc/xdg" \
    XDG_DATA_DIRS="$share" "${as_user[@]}" gio launch "$share/applications/$entry" 2>&1) || fail "gio launch: $said"
for _ in $(seq 1 100); do [ -s "$work/bin/opened" ] && break; sleep 0.1; done
[ "$(cat "$work/bin/opened" 2>/dev/null)" = "$own" ] || fail "the entry did not open $own: $said"
cmp -s "$own" "$work/unpacked/etc/xdg/mosaicDrift/mosaicDrift.conf" || fail "the entry's /c did not start $own as a copy"
rm -f "$work/bin/opened"
# Each action runs what it says, with stand-ins that record their arguments: turning the watcher
# on and off is exactly the README's line, on the unit the package installs.
[ -f "$work/unpacked/usr/lib/systemd/user/mosaicDrift-idle.service" ] || fail "the package lacks the unit the actions name"
grep -qF 'systemctl --user enable --now mosaicDrift-idle.service' "$source/README.md" \
    || fail "the README does not say how to turn the watcher on"
mkdir -p "$work/recorders"
for program in systemctl mosaicDrift; do
    printf '#!/bin/sh\necho "%s $*" >>"$(dirname "$0")/ran"\n' "$program" >"$work/recorders/$program"
    chmod 755 "$work/recorders/$program"
done
for case in "$entry show|mosaicDrift /s" "$hosted show|mosaicDrift /s" \
    "$entry use|systemctl --user enable --now mosaicDrift-idle.service" \
    "$entry stop-using|systemctl --user disable --now mosaicDrift-idle.service"; do
    read -r id action <<<"${case%%|*}"
    expected=${case#*|}
    rm -f "$work/recorders/ran"
    said=$(entry_helper GNOME "$work/recorders" action "$id" "$action" 2>&1) || fail "$id's action $action: $said"
    for _ in $(seq 1 100); do [ -s "$work/recorders/ran" ] && break; sleep 0.1; done
    [ "$(cat "$work/recorders/ran" 2>/dev/null)" = "$expected" ] \
        || fail "$id's action $action ran '$(cat "$work/recorders/ran" 2>/dev/null)', not '$expected'"
done
! entry_helper MATE "$work/recorders" action "$hosted" use >/dev/null 2>&1 || fail "the entry of desktops with a screen saver of their own turns the watcher on"

echo "packaging: $(basename "$deb"): Depends: $depends; Recommends: $recommends"
