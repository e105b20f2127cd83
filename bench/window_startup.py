"""Start-up to the window shown: zenta.exe with the example program, from
process start to its "Created ... window" line, against a bare Win32 program
showing a window of the same size, built in the same run. Ten alternated runs
of each after a warm-up, under Wine and Xvfb; prints the medians, their ratio
and whether the engine stays within 150 ms of the baseline.

  ZT_BUILD_DIR=build/win64 python3 bench/window_startup.py"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session, exe  # noqa: E402

RUNS = int(os.environ.get("ZT_BENCH_RUNS", "10"))
BUDGET_MS = 150


def time_to_line(session, program, args, marker):
    """Milliseconds from starting `program` until it prints a line holding `marker`."""
    start = time.perf_counter()
    proc = subprocess.Popen(["wine", program, *args], env=session.env, cwd=session.work, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, errors="replace")
    elapsed = None
    for line in proc.stdout:
        if marker in line:
            elapsed = (time.perf_counter() - start) * 1000.0
            break
    proc.kill()
    proc.wait()
    if elapsed is None:
        raise RuntimeError(f"{program} never printed {marker!r}")
    return elapsed


def main():
    engine = exe("bin", "zenta.exe")
    bare = exe("bench", "bare_window.exe")
    with Session("bench_window_startup") as s:
        # One wineserver for all runs, as on a machine where Wine is up.
        subprocess.run(["wineserver", "-p"], env=s.env, timeout=60)
        cases = {
            "engine": lambda: time_to_line(s, engine, ["--frames", "1"], "Created "),
            "baseline": lambda: time_to_line(s, bare, ["1280", "720"], "shown"),
        }
        for measure in cases.values():
            measure()  # warm-up: wineserver and file caches
        times = {name: [] for name in cases}
        for _ in range(RUNS):
            for name, measure in cases.items():
                times[name].append(measure())
    engine_ms, baseline_ms = statistics.median(times["engine"]), statistics.median(times["baseline"])
    print(f"window start-up, median of {RUNS} alternated runs:")
    print(f"  engine   {engine_ms:8.1f} ms  (process start to 'Created ... window')")
    print(f"  baseline {baseline_ms:8.1f} ms  (bare Win32 window of the same size)")
    print(f"  ratio {engine_ms / baseline_ms:.2f}, difference {engine_ms - baseline_ms:+.1f} ms "
          f"({'within' if engine_ms - baseline_ms <= BUDGET_MS else 'OVER'} the +{BUDGET_MS} ms budget)")


if __name__ == "__main__":
    main()
