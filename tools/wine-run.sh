#!/usr/bin/env bash
# Runs a Windows program under Wine with the build's own prefix: the
# cross-compiling emulator of the win64 build, and the base of the harness.
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
export WINEPREFIX=${WINEPREFIX:-$ZT_BUILD/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml,winemenubuilder.exe="}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  DISPLAY= wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
exec wine "$@"
