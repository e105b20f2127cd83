"""Per-frame cost of the OpenGL renderer: one mapped upload of 4,096 quads and
64 draws alternating two textures and two blend modes in a 64 x 64 window,
through the renderer against the same GL calls written by hand on the same
context (bench/renderer_frame.cpp), and again with every state call made
twice. Alternated runs after a warm-up, under Wine and Xvfb with llvmpipe;
prints the median frame rates and their ratios: the renderer should reach
0.95x the hand-written rate. Mesa drops repeated state calls itself, so the
frame rate barely shows the renderer's cache. What shows it: the GL calls
that reach the driver from the state calls before each draw (counted per
frame through counting entry points, the same for both loops), and the time
the calling thread spends in those state calls (median frame). With calls
doubled the hand-written loop makes twice the calls; the renderer's cache
keeps its count where it was.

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


def measure(session, mode):
    """(frames per second, microseconds and GL calls per frame in state calls)"""
    run = session.run(exe("bench", "renderer_frame.exe"), mode, str(FRAMES), timeout=300)
    keys = ("fps", "state_us", "state_calls")
    values = {}
    for line in run.out.splitlines():
        key, _, value = line.partition(" ")
        if key in keys:
            values[key] = value
    if any(key not in values for key in keys):
        raise RuntimeError(f"{mode}: no frame rate (exit {run.code})\n{run.out[-2000:]}\n{run.err[-2000:]}")
    return tuple(float(values[key]) for key in keys)


def main():
    with Session("bench_renderer_frame") as s:
        subprocess.run(["wineserver", "-p"], env=s.env, timeout=60)
        # Wine's own background processes start with the first program and
        # would inherit its output pipes; under a persistent wineserver they
        # never exit, so start them here with no pipes to hold.
        subprocess.run(["wine", "wineboot"], env=s.env, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for mode in MODES:
            measure(s, mode)  # warm-up: wineserver, file caches, the driver's shader cache
        results = {mode: [] for mode in MODES}
        for _ in range(RUNS):
            for mode in MODES:
                results[mode].append(measure(s, mode))
    fps = {mode: statistics.median(r[0] for r in values) for mode, values in results.items()}
    state = {mode: statistics.median(r[1] for r in values) for mode, values in results.items()}
    calls = {mode: statistics.median(r[2] for r in values) for mode, values in results.items()}
    once, twice = fps["renderer"] / fps["hand"], fps["renderer-twice"] / fps["hand-twice"]
    print(f"renderer frame ({FRAMES} frames per run), median of {RUNS} alternated runs:")
    for mode in MODES:
        print(f"  {mode:<15} {fps[mode]:9.1f} fps  {state[mode]:8.1f} us and {calls[mode]:6.0f} GL calls "
              "per frame in state calls")
    print(f"  ratio renderer / hand             {once:5.2f}  ({'meets' if once >= TARGET else 'BELOW'} {TARGET}x)")
    print(f"  ratio renderer / hand, calls x2   {twice:5.2f}  (frame rate; Mesa drops repeats too)")
    # Time in state calls, hand over renderer: above 1 when the renderer spends less.
    state_once = state["hand"] / state["renderer"] if state["renderer"] > 0 else float("inf")
    state_twice = state["hand-twice"] / state["renderer-twice"] if state["renderer-twice"] > 0 else float("inf")
    calls_twice = calls["hand-twice"] / calls["renderer-twice"] if calls["renderer-twice"] > 0 else float("inf")
    print(f"  state-call time hand / renderer   {state_once:5.2f}")
    print(f"  state-call time hand / renderer, calls x2 {state_twice:5.2f}")
    print(f"  GL calls hand / renderer, calls x2        {calls_twice:5.2f}  "
          f"({'renderer makes fewer' if calls_twice > 1 else 'renderer NOT fewer'})")


if __name__ == "__main__":
    main()
