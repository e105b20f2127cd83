#!/usr/bin/env bash
# Runs the benchmarks and prints each one's time as a ratio of its baseline,
# measured in the same run ("NAME" against "NAME/baseline").
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
json="$ZT_BUILD/host/bench-results.json"
"$ZT_BUILD/host/bench/zt_bench" --benchmark_out="$json" --benchmark_out_format=json \
  --benchmark_repetitions="${ZT_BENCH_REPETITIONS:-3}" --benchmark_report_aggregates_only=true "$@"
python3 - "$json" <<'PY'
import json, sys
rows = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name", "median") == "median":
        name = b["run_name"].replace("/real_time", "")
        rows[name] = (b["real_time"] if name != b["run_name"] else b["cpu_time"], b.get("time_unit", "ns"))
print("\nratio against the baseline of the same run (median; lower is faster):")
for name, (t, unit) in sorted(rows.items()):
    base = rows.get(name + "/baseline")
    if base:
        # Each benchmark reports in its own unit; the pair shares it.
        print(f"  {name:<28} {t:12.1f} {unit:<2}  baseline {base[0]:12.1f} {base[1]:<2}  ratio {t / base[0]:6.2f}")
PY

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
