"""Crash report cost: from the fault in the program's Update to the end of
the process, with symbols and a minidump (dbghelp loaded), against the same
crash with dbghelp disabled, which writes neither. Alternated runs after a
warm-up, under Wine and Xvfb; prints the medians, their difference and
whether it stays within the 2 s budget.

  ZT_BUILD_DIR=build/win64 ZT_SOURCE_DIR=. python3 bench/crash_report.py"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session  # noqa: E402
from crash_support import CrashApp  # noqa: E402

RUNS = int(os.environ.get("ZT_BENCH_RUNS", "5"))
BUDGET_S = 2.0


def fault_to_exit(session, name, env):
    """Seconds from the fixture's "faulting now" line to the process's end."""
    app = CrashApp(session, name, "update_null", env=env)
    fault = None
    for line in app.proc.stdout:
        if "crash fixture: faulting now" in line:
            fault = time.perf_counter()
            break
    if fault is None:
        app.proc.kill()
        raise RuntimeError(f"{name}: the fixture never reached its fault")
    try:
        app.proc.wait(timeout=120)
    except subprocess.TimeoutExpired:
        app.proc.kill()
        raise RuntimeError(f"{name}: no exit within 120 s of the fault")
    elapsed = time.perf_counter() - fault
    app.proc.communicate()
    if app.proc.returncode & 0xFF != 1:
        raise RuntimeError(f"{name}: exit {app.proc.returncode}, not 1")
    return elapsed


def main():
    with Session("bench_crash_report") as s:
        no_dbghelp = {"WINEDLLOVERRIDES": s.env["WINEDLLOVERRIDES"] + ";dbghelp=d"}
        cases = {"report": None, "baseline": no_dbghelp}
        runs = 0

        def measure(case):
            nonlocal runs
            runs += 1
            return fault_to_exit(s, f"{case}{runs}", cases[case])

        for case in cases:
            measure(case)  # warm-up: wineserver and file caches
        times = {case: [] for case in cases}
        for _ in range(RUNS):
            for case in cases:
                times[case].append(measure(case))
    report, baseline = statistics.median(times["report"]), statistics.median(times["baseline"])
    print(f"crash report, fault to exit, median of {RUNS} alternated runs:")
    print(f"  report   {report:8.2f} s  (trace with symbols and a minidump)")
    print(f"  baseline {baseline:8.2f} s  (the same crash without dbghelp)")
    print(f"  ratio {report / baseline:.2f}, difference {report - baseline:+.2f} s "
          f"({'within' if report - baseline <= BUDGET_S else 'OVER'} the +{BUDGET_S:.0f} s budget)")


if __name__ == "__main__":
    main()
