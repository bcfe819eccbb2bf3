#!/usr/bin/env bash
# The manual page renders without warnings, cmake --install places the program and the page,
# and cpack makes a Debian package with the expected relations that lintian, Debian's own
# checker, accepts without an error or a warning. The installed program, and the
# one the package unpacks, serve a user who may not write their folder from the user's own
# configuration: the first start resets it there, the next runs the saver.
set -euo pipefail
source=$1
build=$2
# The unprivileged user runs what lies here: a scratch folder in the system's /tmp, which any
# user may enter, wherever the checkout and the build lie.
work=$(mktemp -d /tmp/mosaicDrift-packaging.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "packaging: $*" >&2; exit 1; }

manual=$build/package/mosaicDrift.6
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
page=$(MANWIDTH=80 man -l "$manual" 2>/dev/null)
grep -q 'EXIT STATUS' <<<"$page" || fail "the manual page is empty"
version=$(sed -n 's/^project(mosaicDrift VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] && grep -q "^\.TH MOSAICDRIFT 6 \"[A-Z][a-z]* [0-9]\{4\}\" \"mosaicDrift $version\"" "$manual" \
    || fail "the manual page's header lacks the version $version or a date: $(head -1 "$manual")"

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
[ -x "$work/root/usr/bin/mosaicDrift" ] || fail "no /usr/bin/mosaicDrift after install"
[ -f "$work/root/usr/share/man/man6/mosaicDrift.6.gz" ] || fail "no manual page after install"
cmp -s <(gzip -dc "$work/root/usr/share/man/man6/mosaicDrift.6.gz") "$manual" || fail "the installed manual page is not the page"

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
    usr/share/doc/mosaicdrift/copyright usr/share/doc/mosaicdrift/changelog.gz; do
    grep -q "\./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/xscreensaver/config/mosaicDrift.xml \
    | grep -q '<screensaver name="mosaicDrift" _label="mosaicDrift">' || fail "XScreenSaver's entry does not name the program"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/mosaicDrift >"$work/packaged"
file "$work/packaged" | grep -q ', stripped' || fail "the packaged program is not stripped: $(file "$work/packaged")"
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
! grep -q '^[EW]: ' "$work/lintian" || fail "lintian: $(cat "$work/lintian")"
# As root (as CI is), the checks run as the unprivileged user nobody, whose home is a folder of
# its own; otherwise as the user running the test, who cannot write the installed folders either.
chmod 755 "$work"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
"$build/mosaicDrift-default-config" "$work/defaults.conf"
first_start_check() {
    local program=$1 home
    home=$(mktemp -d "$work/home.XXXXXX")
    chmod 755 "$home"
    [ "$(id -u)" -ne 0 ] || chown 65534:65534 "$home"
    local run=(env -i PATH=/usr/bin:/bin HOME="$home" SDL_VIDEODRIVER=dummy "${as_user[@]}" "$program" /s)
    local own="$home/.config/mosaicDrift/mosaicDrift.conf" said status=0
    said=$("${run[@]}" 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "$program: the first start ended with $status: $said"
    [[ "$said" == *"resetting all to default values"*"please restart the screensaver"* ]] \
        || fail "$program: the first start did not show the reset's two messages: $said"
    cmp -s "$own" "$work/defaults.conf" || fail "$program: no default configuration at $own"
    [ "$(stat -c %a "$(dirname "$own")")" = 700 ] || fail "$program: the configuration's folder is not for the user alone"
    [ ! -e "$(dirname "$program")/mosaicDrift.conf" ] || fail "$program: a file appeared beside the program"
    "${run[@]}" >"$work/second.out" 2>&1 &
    local saver=$!
    sleep 1
    kill -0 "$saver" 2>/dev/null || fail "$program: the second start did not run the saver: $(cat "$work/second.out")"
    kill -TERM "$saver"
    status=0
    wait "$saver" || status=$?
    [ "$status" -eq 0 ] || fail "$program: the saver ended with $status after SIGTERM: $(cat "$work/second.out")"
}
first_start_check "$work/root/usr/bin/mosaicDrift"
dpkg-deb -x "$deb" "$work/unpacked"
chmod 755 "$work/unpacked"
first_start_check "$work/unpacked/usr/bin/mosaicDrift"

echo "packaging: $(basename "$deb"): Depends: $depends; Recommends: $recommends"
