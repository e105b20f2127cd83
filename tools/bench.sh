#!/usr/bin/env bash
# Runs the benchmarks and prints each one's time as a ratio of its baseline,
# measured in the same run ("NAME" against "NAME/baseline").
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
# With --win64 the same benchmarks also run in the product build under Wine,
# and the table shows both builds side by side. Other arguments go to the
# benchmark programs (--benchmark_filter=..., for instance).
win64=0
args=()
for a in "$@"; do
  if [ "$a" = --win64 ]; then win64=1; else args+=("$a"); fi
done
run_args=(--benchmark_out_format=json --benchmark_repetitions="${ZT_BENCH_REPETITIONS:-3}"
  --benchmark_report_aggregates_only=true "${args[@]}")
json="$ZT_BUILD/host/bench-results.json"
"$ZT_BUILD/host/bench/zt_bench" --benchmark_out="$json" "${run_args[@]}"
columns=("host=$json")
if ((win64)); then
  exe="$ZT_BUILD/win64/bench/zt_bench.exe"
  [ -f "$exe" ] || { zt_say "no $exe: run \"./zt bench --win64\""; exit 1; }
  win_json="$ZT_BUILD/win64/bench-results.json"
  rm -f "$win_json"
  echo "under Wine:"
  # A private prefix beside the build; Wine reaches host paths through Z:.
  "$ZT_ROOT/tools/wine-run.sh" "$exe" --benchmark_out="Z:$win_json" "${run_args[@]}"
  columns+=("win64 (Wine)=$win_json")
fi
python3 "$ZT_ROOT/tools/bench_table.py" "${columns[@]}"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
# What libjpeg-turbo's SIMD code gains the product build under Wine: the same
# program with it and without it (JSIMD_FORCENONE=1), alternated.
if ((win64)); then
  python3 "$ZT_ROOT/bench/jpeg_simd.py" -- "$ZT_ROOT/tools/wine-run.sh" "$ZT_BUILD/win64/bench/zt_bench.exe"
fi

# Atlas quality is area, not time: our packer against a skyline packer.
"$ZT_BUILD/host/bench/zt_atlas_quality"

# Frame pacing measures waits, not throughput: its own table, natively and,
# when the product build is there, under Wine.
"$ZT_BUILD/host/bench/zt_frame_pacing_bench"
if [ -f "$ZT_BUILD/win64/bench/zt_frame_pacing_bench.exe" ]; then
  echo "under Wine:"
  "$ZT_ROOT/tools/wine-run.sh" "$ZT_BUILD/win64/bench/zt_frame_pacing_bench.exe"
fi
# Start-up to the window shown, under Wine, when the product build exists.
if [ -f "$ZT_BUILD/win64/bench/bare_window.exe" ] && [ -f "$ZT_BUILD/win64/bin/zenta.exe" ]; then
  ZT_BUILD_DIR="$ZT_BUILD/win64" python3 "$ZT_ROOT/bench/window_startup.py"
fi
# Start-up to the first presented frame, against a bare WGL program.
if [ -f "$ZT_BUILD/win64/bench/bare_gl.exe" ] && [ -f "$ZT_BUILD/win64/tests/e2e/fixtures/gl/prog.dll" ]; then
  ZT_BUILD_DIR="$ZT_BUILD/win64" python3 "$ZT_ROOT/bench/gl_startup.py"
fi
# One frame's cost through the renderer, against hand-written GL.
if [ -f "$ZT_BUILD/win64/bench/renderer_frame.exe" ]; then
  ZT_BUILD_DIR="$ZT_BUILD/win64" python3 "$ZT_ROOT/bench/renderer_frame.py"
fi
# 50,000 sprites a frame through the graphics table, against hand-written
# streaming GL in the same program. Its Wine processes keep an inherited
# stdout open, so its output goes through a file.
if [ -f "$ZT_BUILD/win64/bench/sprites/prog.dll" ] && [ -f "$ZT_BUILD/win64/bin/zenta.exe" ]; then
  sprites_out="$ZT_BUILD/win64/bench-sprites.txt"
  sprites_status=0
  ZT_BUILD_DIR="$ZT_BUILD/win64" python3 "$ZT_ROOT/bench/sprites.py" >"$sprites_out" 2>&1 || sprites_status=$?
  cat "$sprites_out"
  [ "$sprites_status" -eq 0 ]
fi
# The HTTP client under Wine, when the product build has its benchmark.
if [ -f "$ZT_BUILD/win64/bench/zt_http_wine_bench.exe" ]; then
  python3 "$ZT_ROOT/bench/http_wine_bench.py" "$ZT_BUILD/win64" "$ZT_ROOT"
fi
# Crash reports under Wine, when the product build has the crash fixture.
if [ -f "$ZT_BUILD/win64/tests/e2e/fixtures/crash/prog.dll" ] && [ -f "$ZT_BUILD/win64/bin/zenta.exe" ]; then
  ZT_BUILD_DIR="$ZT_BUILD/win64" ZT_SOURCE_DIR="$ZT_ROOT" python3 "$ZT_ROOT/bench/crash_report.py"
fi
