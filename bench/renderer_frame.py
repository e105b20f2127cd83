"""Per-frame cost of the OpenGL renderer: one mapped upload of 4,096 quads and
64 draws alternating two textures and two blend modes in a 64 x 64 window,
through the renderer against the same GL calls written by hand on the same
context (bench/renderer_frame.cpp), and again with every state call made
twice. Alternated runs after a warm-up, under Wine and Xvfb with llvmpipe;
prints the median frame rates and their ratios: the renderer should reach
0.95x the hand-written rate, and beat it when calls repeat (its cache drops
them).

  ZT_BUILD_DIR=build/win64 python3 bench/renderer_frame.py"""
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session, exe  # noqa: E402

RUNS = int(os.environ.get("ZT_BENCH_RUNS", "5"))
FRAMES = int(os.environ.get("ZT_BENCH_FRAMES", "300"))
MODES = ["hand", "renderer", "hand-twice", "renderer-twice"]
TARGET = 0.95


def frame_rate(session, mode):
    run = session.run(exe("bench", "renderer_frame.exe"), mode, str(FRAMES), timeout=300)
    for line in run.out.splitlines():
        if line.startswith("fps "):
            return float(line.split()[1])
    raise RuntimeError(f"{mode}: no frame rate (exit {run.code})\n{run.out[-2000:]}\n{run.err[-2000:]}")


def main():
    with Session("bench_renderer_frame") as s:
        subprocess.run(["wineserver", "-p"], env=s.env, timeout=60)
        # Wine's own background processes start with the first program and
        # would inherit its output pipes; under a persistent wineserver they
        # never exit, so start them here with no pipes to hold.
        subprocess.run(["wine", "wineboot"], env=s.env, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for mode in MODES:
            frame_rate(s, mode)  # warm-up: wineserver, file caches, the driver's shader cache
        rates = {mode: [] for mode in MODES}
        for _ in range(RUNS):
            for mode in MODES:
                rates[mode].append(frame_rate(s, mode))
    median = {mode: statistics.median(values) for mode, values in rates.items()}
    once, twice = median["renderer"] / median["hand"], median["renderer-twice"] / median["hand-twice"]
    print(f"renderer frame ({FRAMES} frames per run), median of {RUNS} alternated runs:")
    for mode in MODES:
        print(f"  {mode:<15} {median[mode]:9.1f} fps")
    print(f"  ratio renderer / hand             {once:5.2f}  ({'meets' if once >= TARGET else 'BELOW'} {TARGET}x)")
    print(f"  ratio renderer / hand, calls x2   {twice:5.2f}  ({'faster' if twice > 1 else 'NOT faster'})")


if __name__ == "__main__":
    main()
