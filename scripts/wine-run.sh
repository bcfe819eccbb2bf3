#!/usr/bin/env bash
# Runs a Windows program under wine in the Windows build's own prefix, quietly; the prefix is
# made on first use. WINEPREFIX may name another.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build-windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    # Quiet when it works; what it said when it does not.
    made=$(wineboot -i 2>&1) || { echo "wine-run: wine could not make its prefix $WINEPREFIX: $made" >&2; exit 1; }
    wineserver -w
fi
exec wine "$@"
