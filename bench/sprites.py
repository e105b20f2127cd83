"""50,000 4 x 4 sprites a frame in a 640 x 480 window, swap interval 0:
zenta.exe runs the sprite program (bench/sprite_fixture.c), which alternates
blocks of frames drawn through zt->graphics->DrawBitmap, by a hand-written
GL loop streaming 95 quads per orphaned buffer with the same shader, texture
and blend, and by one hand-written draw per frame. Under Wine and Xvfb with
llvmpipe, after a warm-up round, with the order of the ways rotated each
round; prints the median sprite throughput of each way over several runs
(and the part of a frame spent handing the sprites to GL) and the engine's
ratio against both hand-written loops (target: 0.95x the streaming loop).
Each run first checks that all three drew the same pixels.

  ZT_BUILD_DIR=build/win64 python3 bench/sprites.py > out.txt
(its Wine processes keep a piped stdout open: redirect to a file)"""
import os
import re
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session, exe, write_prog_xml  # noqa: E402

RUNS = int(os.environ.get("ZT_BENCH_RUNS", "3"))
BLOCK = os.environ.get("ZT_BENCH_BLOCK", "4")
CYCLES = os.environ.get("ZT_BENCH_CYCLES", "12")
SPRITES = 50000
TARGET = 0.95


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def one_run(s, folder, n):
    out = os.path.join(s.work, f"run{n}.txt")
    proc = s.start(os.path.join(folder, "zenta.exe"), "--features", "NO_POPUPS,DISABLE_VSYNC",
                   env={"FIXTURE_OUT": windows_path(out), "FIXTURE_BLOCK": BLOCK, "FIXTURE_CYCLES": CYCLES})
    run = s.finish(proc, 600)
    lines = open(out).read().splitlines() if os.path.exists(out) else []
    if run.code != 0 or "done" not in lines:
        raise RuntimeError(f"run {n} failed: {run}\n" + "\n".join(lines))
    checks = dict(line.split()[1:3] for line in lines if line.startswith("check "))
    if len(set(checks.values())) != 1:
        raise RuntimeError(f"the three ways drew different pictures: {checks}")
    rates = {}
    for line in lines:
        found = re.match(r"^mode (\w+) (\d+) ([\d.]+) ([\d.]+)$", line)
        if found:
            rates[found.group(1)] = SPRITES * int(found.group(2)) / float(found.group(3))
            rates[found.group(1) + " submit"] = float(found.group(4)) * 1e3 / int(found.group(2))
    return rates


def main():
    with Session("bench_sprites") as s:
        subprocess.run(["wineserver", "-p"], env=s.env, timeout=60)
        # Wine's background processes would inherit the first program's
        # pipes and never exit under a persistent wineserver: start them here.
        subprocess.run(["wine", "wineboot"], env=s.env, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        folder = os.path.join(s.work, "app")
        os.makedirs(folder)
        shutil.copy(exe("bin", "zenta.exe"), folder)
        shutil.copy(exe("bench", "sprites", "prog.dll"), folder)
        write_prog_xml(folder, developer={"developer_mode": "0", "force_windowed": "1", "logging_verbose_level": "0"})
        results = [one_run(s, folder, n) for n in range(RUNS)]
    median = {mode: statistics.median(r[mode] for r in results) for mode in results[0]}
    print(f"50,000 sprites a frame, median of {RUNS} runs of alternated blocks ({BLOCK} frames, {CYCLES} rounds):")
    for mode in ("engine", "stream", "single"):
        print(f"  {mode:<8} {median[mode] / 1e6:8.2f} M sprites/s  ({median[mode] / SPRITES:6.1f} fps, "
              f"{median[mode + ' submit']:6.1f} ms a frame handing sprites to GL)")
    stream, single = median["engine"] / median["stream"], median["engine"] / median["single"]
    print(f"  ratio engine / hand streaming  {stream:5.2f}  ({'meets' if stream >= TARGET else 'BELOW'} {TARGET}x)")
    print(f"  ratio engine / one hand draw   {single:5.2f}")


if __name__ == "__main__":
    main()
