#!/usr/bin/env bash
# The unit tests under wine, on a virtual X server of their own: the hidden window that hears the
# system's display changes needs a display, as every window does under wine. A wine server left
# by an earlier test, started without this display, is ended first.
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/scripts/xvfb.sh"
export WINEPREFIX=${WINEPREFIX:-$build/wine}
at_exit wineserver -k
wineserver -k 2>/dev/null || true
start_xvfb 1024 768
"$source_dir/scripts/wine-run.sh" "$build/tests/windows/unit_tests.exe"
