#!/usr/bin/env python3
"""The gain of libjpeg-turbo's SIMD code: the JPEG benchmarks of one
benchmark program, run alternately with SIMD on and with JSIMD_FORCENONE=1
(which the library reads once, at its first call, so each setting needs its
own process). The same binary and the same bytes either way; the baseline is
the run without SIMD. Prints, per benchmark, the median time of each setting
over the rounds and the median of the per-round ratios.

  python3 bench/jpeg_simd.py [--rounds N] -- PROGRAM [ARGS...]

PROGRAM is the benchmark program, or a runner and its program (for instance
tools/wine-run.sh build/win64/bench/zt_bench.exe)."""
import json
import os
import statistics
import subprocess
import sys
import tempfile

# Through our loader and writer only: the libraries called directly gain the same.
FILTER = "^image_jpeg_[^/]*$"


def run(command, simd):
    """name -> time in ms of every JPEG benchmark, from one process."""
    env = dict(os.environ)
    env.pop("JSIMD_FORCENONE", None)
    if not simd:
        env["JSIMD_FORCENONE"] = "1"
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.json")
        # A Windows program under Wine reaches host paths through Z:.
        target = "Z:" + out if command[-1].endswith(".exe") else out
        subprocess.run([*command, f"--benchmark_filter={FILTER}", "--benchmark_format=json",
                        "--benchmark_out_format=json", f"--benchmark_out={target}"],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        with open(out) as f:
            results = json.load(f)["benchmarks"]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    return {b["name"]: b["cpu_time"] * scale[b.get("time_unit", "ns")] for b in results}


def main(argv):
    rounds = 5
    if argv[:1] == ["--rounds"]:
        rounds, argv = int(argv[1]), argv[2:]
    if argv[:1] == ["--"]:
        argv = argv[1:]
    if not argv:
        print(__doc__)
        return 2
    times = {True: [], False: []}
    for r in range(rounds):
        # Alternate which setting goes first, so drift in the machine's load
        # falls on both alike.
        for simd in ((True, False) if r % 2 == 0 else (False, True)):
            times[simd].append(run(argv, simd))
    names = sorted(times[True][0])
    width = max(len(n) for n in names)
    print(f"\nlibjpeg-turbo SIMD against JSIMD_FORCENONE=1, {rounds} alternated rounds (median; lower is faster):")
    print(f"  {'':<{width}}  {'SIMD':>10} {'no SIMD':>10} {'ratio':>7} {'gain':>6}")
    for name in names:
        on = [t[name] for t in times[True]]
        off = [t[name] for t in times[False]]
        ratio = statistics.median(a / b for a, b in zip(on, off))
        print(f"  {name:<{width}}  {statistics.median(on):7.2f} ms {statistics.median(off):7.2f} ms "
              f"{ratio:7.2f} {1 / ratio:5.2f}x")
    print(f"load average: {' '.join(open('/proc/loadavg').read().split()[:3])}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
