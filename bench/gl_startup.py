"""Start-up to the first presented frame: zenta.exe with the GL fixture
program, from process start to the fixture's second Draw (the first frame
has been presented by then), against a bare Win32 + WGL program doing the
same WGL sequence and presenting two cleared frames, built in the same run.
Ten alternated runs of each after a warm-up, under Wine and Xvfb; prints the
medians, their ratio and whether the engine stays within 150 ms of the
baseline.

  ZT_BUILD_DIR=build/win64 python3 bench/gl_startup.py"""
import os
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session, exe, write_prog_xml  # noqa: E402
from window_startup import time_to_line  # noqa: E402

RUNS = int(os.environ.get("ZT_BENCH_RUNS", "10"))
BUDGET_MS = 150


def main():
    with Session("bench_gl_startup") as s:
        folder = os.path.join(s.work, "engine")
        os.makedirs(folder)
        shutil.copy(exe("bin", "zenta.exe"), folder)
        shutil.copy(exe("tests", "e2e", "fixtures", "gl", "prog.dll"), os.path.join(folder, "prog.dll"))
        write_prog_xml(folder, developer={"developer_mode": "0", "force_windowed": "1"})
        engine = os.path.join(folder, "zenta.exe")
        subprocess.run(["wineserver", "-p"], env=s.env, timeout=60)
        cases = {
            "engine": lambda: time_to_line(s, engine, ["--features", "NO_POPUPS,DISABLE_VSYNC"], "second draw"),
            "baseline": lambda: time_to_line(s, exe("bench", "bare_gl.exe"), ["640", "480"], "presented"),
        }
        for measure in cases.values():
            measure()  # warm-up: wineserver, file caches, the driver's shader cache
        times = {name: [] for name in cases}
        for _ in range(RUNS):
            for name, measure in cases.items():
                times[name].append(measure())
    engine_ms, baseline_ms = statistics.median(times["engine"]), statistics.median(times["baseline"])
    print(f"OpenGL start-up, median of {RUNS} alternated runs:")
    print(f"  engine   {engine_ms:8.1f} ms  (process start to the second Draw)")
    print(f"  baseline {baseline_ms:8.1f} ms  (bare WGL program, two presented clears)")
    print(f"  ratio {engine_ms / baseline_ms:.2f}, difference {engine_ms - baseline_ms:+.1f} ms "
          f"({'within' if engine_ms - baseline_ms <= BUDGET_MS else 'OVER'} the +{BUDGET_MS} ms budget)")


if __name__ == "__main__":
    main()
