#!/usr/bin/env bash
# The manual page renders without warnings, cmake --install places the program and the page,
# and cpack makes a Debian package with the expected relations.
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d "$build/tmp/packaging.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "packaging: $*" >&2; exit 1; }

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$source/docs/mosaicDrift.6" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
page=$(MANWIDTH=80 man -l "$source/docs/mosaicDrift.6" 2>/dev/null)
grep -q 'EXIT STATUS' <<<"$page" || fail "the manual page is empty"

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
[ -x "$work/root/usr/bin/mosaicDrift" ] || fail "no /usr/bin/mosaicDrift after install"
[ -f "$work/root/usr/share/man/man6/mosaicDrift.6" ] || fail "no manual page after install"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/mosaicdrift_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ "$depends" == *"libsdl1.2-compat | libsdl1.2debian"* ]] || fail "Depends lacks the SDL runtime: $depends"
[[ "$depends" == *"xdg-utils"* ]] || fail "Depends lacks xdg-utils: $depends"
[[ "$recommends" == *"zenity"* && "$recommends" == *"x11-utils"* ]] || fail "Recommends: $recommends"
contents=$(dpkg-deb -c "$deb")
grep -q './usr/bin/mosaicDrift$' <<<"$contents" || fail "the package lacks the program"
grep -q './usr/share/man/man6/mosaicDrift.6' <<<"$contents" || fail "the package lacks the manual page"
echo "packaging: $(basename "$deb"): Depends: $depends; Recommends: $recommends"
