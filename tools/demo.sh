#!/usr/bin/env bash
# Runs zenta.exe with the example program under Wine: in the real display when
# DISPLAY is set, otherwise headless under a private Xvfb for a fixed number
# of frames.
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"

out="$ZT_BUILD/demo"
mkdir -p "$out"
exe="$ZT_BUILD/win64/bin/zenta.exe"
export WINEPREFIX="$ZT_BUILD/wine-prefix-demo"

if [ -n "${DISPLAY:-}" ]; then
  zt_say "running zenta.exe on $DISPLAY"
  "$ZT_ROOT/tools/wine-run.sh" "$exe" "$@" | tee "$out/zenta-output.txt"
  exit "${PIPESTATUS[0]}"
fi

display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done

frames=300
zt_say "no display: running $frames frames headless on :$display"
set +e
DISPLAY=":$display" timeout 120 "$ZT_ROOT/tools/wine-run.sh" "$exe" --frames "$frames" "$@" | tee "$out/zenta-output.txt"
code=${PIPESTATUS[0]}
set -e
DISPLAY=":$display" import -window root "$out/screenshot.png" 2>/dev/null || true
zt_say "zenta.exe exited with $code; its output is in $out/zenta-output.txt"
[ -f "$out/screenshot.png" ] && zt_say "screenshot of the display: $out/screenshot.png"
exit "$code"
