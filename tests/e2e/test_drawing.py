"""Drawing through the graphics table: a fixture program draws rectangles,
blend modes, a scaled checker, scissors, render targets, lines, triangles and
buffers filled by a worker thread, reads the pixels back in process and
reports them; the expected values are worked out here independently."""
import os
import re
import shutil
import subprocess
import time
import unittest

from harness import Session, exe, write_prog_xml
from window_support import windows_path

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "draw", "prog.dll")

RED, GREEN, BLUE, BLACK, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0), (255, 255, 255)


QUIET = {"developer_mode": "0", "force_windowed": "1", "logging_verbose_level": "0"}


def start_fixture(s, env, developer=QUIET):
    """zenta.exe with the draw fixture as its program, in a folder of its own;
    the fixture reports to the file it returns."""
    folder = os.path.join(s.work, "app")
    os.makedirs(folder)
    shutil.copy(ZENTA, folder)
    shutil.copy(FIXTURE, os.path.join(folder, "prog.dll"))
    write_prog_xml(folder, application={"fps_limit": "30"}, developer=developer)
    out = os.path.join(s.work, "fixture.txt")
    proc = s.start(os.path.join(folder, "zenta.exe"), "--features", "NO_POPUPS,DISABLE_VSYNC",
                   env=dict(env, FIXTURE_OUT=windows_path(out)))
    return proc, out


def read_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def run_fixture(name):
    with Session(name) as s:
        proc, out = start_fixture(s, {})
        run = s.finish(proc, 120)
        lines = read_lines(out)
    pixels, values = {}, {}
    for line in lines:
        found = re.match(r"^(px|rt) (\S+) (\d+),(\d+),(\d+)$", line)
        if found:
            pixels[found.group(2)] = tuple(int(v) for v in found.groups()[2:])
        found = re.match(r"^depth width (\d+)$", line)
        if found:
            values["depth width"] = int(found.group(1))
    return run, lines, pixels, values


def blend(mode, source, alpha, background):
    a = round(alpha * 255) / 255
    if mode == 1:
        return tuple(round(s * a + b * (1 - a)) for s, b in zip(source, background))
    if mode == 2:
        return tuple(min(255, round(s * a + b)) for s, b in zip(source, background))
    if mode == 3:
        return source
    if mode == 4:
        return tuple(max(0, round(b - s * a)) for s, b in zip(source, background))
    return tuple(round(s * b / 255) for s, b in zip(source, background))


class Drawing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.run_result, cls.lines, cls.px, cls.values = run_fixture("drawing")

    def near(self, name, expected, tolerance=1):
        self.assertIn(name, self.px, self.lines)
        got = self.px[name]
        self.assertTrue(all(abs(g - e) <= tolerance for g, e in zip(got, expected)),
                        f"{name}: {got} != {expected}")

    def test_run_ends_cleanly(self):
        self.assertEqual(self.run_result.code, 0, self.run_result)
        self.assertIn("init 1 1", self.lines)
        self.assertIn("done", self.lines)

    def test_colour_channels_and_alpha(self):
        self.near("red", RED, 0)
        self.near("green", GREEN, 0)
        self.near("blue", BLUE, 0)
        self.near("half", (255, 128, 128))

    def test_blend_modes_over_grey(self):
        for mode in range(1, 6):
            with self.subTest(mode=mode):
                self.near(f"blend{mode}", blend(mode, (200, 100, 50), 0.5, (128, 128, 128)), 2)

    def test_checker_scaled_by_world_inside_view(self):
        for y in range(4):
            for x in range(4):
                cell = (60 * x + 10, 60 * y + 10, ((x + y) & 1) * 255)
                self.near(f"cell{x}{y}", cell, 0)
                self.near(f"cellend{x}{y}", cell, 0)

    def test_nearer_depth_scales_as_the_projection_says(self):
        # At z the projection divides by z + 8 * 0.5 instead of 4.5.
        self.assertAlmostEqual(self.values["depth width"], 40 * 4.5 / 4.25, delta=1.5)

    def test_scissors(self):
        self.near("scissor_in", (255, 255, 0), 0)
        self.near("scissor_outer_only", BLACK, 0)
        self.near("scissor_inner_only", BLACK, 0)
        self.near("scissor_disjoint", BLACK, 0)
        self.near("scissor_negative", BLACK, 0)

    def test_render_targets_read_back_and_draw_the_right_way_up(self):
        self.near("top_left", RED, 0)
        self.near("bottom_right", BLUE, 0)
        self.near("target_top_left", RED, 0)
        self.near("target_bottom_right", BLUE, 0)
        # A scissor inside a target smaller than the window stays at its top-left.
        self.near("small_inside", RED, 0)
        self.near("small_right", BLACK, 0)
        self.near("small_below", BLACK, 0)

    def test_lines_triangles_rotation_and_buffers(self):
        self.near("line", WHITE, 0)
        self.near("thick_line", WHITE, 0)
        self.near("thick_line_outside", BLACK, 0)
        self.near("rotated_top", RED, 0)
        self.near("rotated_middle", GREEN, 0)
        self.near("rotated_bottom", BLUE, 0)
        self.near("triangle", (0, 255, 255), 0)
        self.near("buffers", (255, 0, 255), 0)  # filled by a worker, drawn after the frame's service


def screenshot(session, path):
    """The presented screen as (width, height, RGB bytes), through ImageMagick."""
    subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:" + path], env=session.env, check=True, timeout=30)
    with open(path, "rb") as f:
        data = f.read()
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    return int(header.group(1)), int(header.group(2)), data[header.end():]


def box(shot, rgb):
    """Bounding box (left, top, width, height) of the pixels of exactly `rgb`, or None."""
    width, height, pixels = shot
    needle = bytes(rgb)
    left = top = right = bottom = None
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        at = row.find(needle)
        while at >= 0 and at % 3:
            at = row.find(needle, at + 1)
        if at < 0:
            continue
        last = row.rfind(needle)
        while last >= 0 and last % 3:
            last = row.rfind(needle, 0, last + 2)
        left = at // 3 if left is None else min(left, at // 3)
        right = last // 3 if right is None else max(right, last // 3)
        top = y if top is None else top
        bottom = y
    return None if left is None else (left, top, right - left + 1, bottom - top + 1)


class OverlayZoom(unittest.TestCase):
    """The program draws three 20-pixel squares at (40, 40), (60, 40) and
    (40, 60); "SetOverlayZoom" 2 shows them twice the size about the window's
    top-left corner and maps the pointer back; 1 restores the picture."""

    def test_zoom_scales_the_picture_and_the_pointer(self):
        with Session("overlay_zoom") as s:
            control = os.path.join(s.work, "control.txt")
            proc, out = start_fixture(s, {"FIXTURE_SCENE": "zoom", "FIXTURE_CONTROL": windows_path(control),
                                          "FIXTURE_DRAWS": "6000"},
                                      developer={"developer_mode": "0", "force_windowed": "1"})

            def lines():
                return read_lines(out)

            def wait_for(line, start=0, timeout=60):
                deadline = time.time() + timeout
                while time.time() < deadline and proc.poll() is None:
                    if line in lines()[start:]:
                        return True
                    time.sleep(0.1)
                return False

            def zoom_to(factor, step):
                start = len(lines())
                with open(control, "w") as f:
                    f.write(factor + "\n")
                self.assertTrue(wait_for(f"shown {factor}", start), lines())
                time.sleep(0.3)
                shot = screenshot(s, os.path.join(s.work, f"shot{step}.ppm"))
                return {name: box(shot, rgb) for name, rgb in (("red", RED), ("green", GREEN), ("blue", BLUE))}

            try:
                plain = zoom_to("1", 1)
                self.assertEqual(plain["red"][2:], (20, 20), plain)
                x0, y0 = plain["red"][0] - 40, plain["red"][1] - 40  # the client area's corner on screen
                self.assertEqual(plain["green"], (x0 + 60, y0 + 40, 20, 20), plain)
                self.assertEqual(plain["blue"], (x0 + 40, y0 + 60, 20, 20), plain)

                zoomed = zoom_to("2", 2)
                self.assertIn("zoom 2", lines())
                self.assertEqual(zoomed["red"], (x0 + 80, y0 + 80, 40, 40), zoomed)
                self.assertEqual(zoomed["green"], (x0 + 120, y0 + 80, 40, 40), zoomed)
                self.assertEqual(zoomed["blue"], (x0 + 80, y0 + 120, 40, 40), zoomed)

                # The pointer at window point (100, 61) is program point (50, 30).
                s.xdotool("mousemove", str(x0 + 300), str(y0 + 300))
                s.xdotool("mousemove", str(x0 + 100), str(y0 + 61))
                self.assertTrue(wait_for("pointer 50 30", timeout=20), lines())

                self.assertEqual(zoom_to("1", 3), plain)
            finally:
                with open(control, "w") as f:
                    f.write("quit\n")
            run = s.finish(proc, 60)
            self.assertEqual(run.code, 0, run)


def reference_image(width, height):
    """The screenshot scene drawn by ImageMagick, as RGB bytes. Rectangle
    corners are inclusive there: x, y, w, h becomes x,y x+w-1,y+h-1."""
    draw = []

    def rect(x, y, w, h, fill):
        draw.extend(["-fill", fill, "-draw", f"rectangle {x},{y} {x + w - 1},{y + h - 1}"])
    rect(10, 10, 40, 30, "rgb(255,0,0)")
    rect(60, 10, 40, 30, "rgb(0,255,0)")
    rect(110, 10, 40, 30, "rgb(0,0,255)")
    rect(160, 10, 40, 30, "rgb(255,255,255)")
    rect(170, 20, 20, 10, "rgba(255,0,0,0.5)")
    for y in range(4):
        for x in range(4):
            rect(20 + 8 * x, 60 + 8 * y, 8, 8, f"rgb({60 * x + 10},{60 * y + 10},{((x + y) & 1) * 255})")
    for i, colour in enumerate(("rgb(255,0,0)", "rgb(0,255,0)", "rgb(0,0,255)")):
        rect(600 + i, 470, 1, 1, colour)
    return subprocess.run(["convert", "-size", f"{width}x{height}", "xc:black", "+antialias", *draw,
                           "-depth", "8", "rgb:-"], capture_output=True, check=True, timeout=60).stdout


class Screenshot(unittest.TestCase):
    def test_presented_window_matches_an_independently_drawn_reference(self):
        with Session("drawing_screenshot") as s:
            stop = os.path.join(s.work, "stop")
            proc, out = start_fixture(s, {"FIXTURE_STOP": windows_path(stop)})
            deadline = time.time() + 60
            lines = []
            while "shown" not in lines and proc.poll() is None and time.time() < deadline:
                time.sleep(0.1)
                lines = read_lines(out)
            screen_width, screen_height, shot = screenshot(s, os.path.join(s.work, "shot.ppm"))
            open(stop, "w").close()
            run = s.finish(proc, 60)
        self.assertEqual(run.code, 0, run)
        client = [line for line in lines if line.startswith("client ")]
        self.assertTrue(client and "shown" in lines, lines)
        left, top, right, bottom = (int(v) for v in client[0].split()[1].split(","))
        width, height = right - left, bottom - top
        self.assertEqual((width, height), (640, 480))
        self.assertEqual((screen_width, screen_height, len(shot)), (1280, 720, 1280 * 720 * 3))
        reference = reference_image(width, height)
        blended = (170, 20, 190, 30)
        worst_exact, worst_blend = (0, None), (0, None)
        for y in range(height):
            row = ((top + y) * 1280 + left) * 3
            got, want = shot[row:row + width * 3], reference[y * width * 3:(y + 1) * width * 3]
            if got == want:
                continue
            for x in range(width):
                diff = max(abs(got[3 * x + c] - want[3 * x + c]) for c in range(3))
                inside = blended[0] <= x < blended[2] and blended[1] <= y < blended[3]
                if inside and diff > worst_blend[0]:
                    worst_blend = (diff, (x, y, tuple(got[3 * x:3 * x + 3]), tuple(want[3 * x:3 * x + 3])))
                if not inside and diff > worst_exact[0]:
                    worst_exact = (diff, (x, y, tuple(got[3 * x:3 * x + 3]), tuple(want[3 * x:3 * x + 3])))
        self.assertEqual(worst_exact[0], 0, f"integer-aligned quads differ: x, y, got, want = {worst_exact[1]}")
        self.assertLessEqual(worst_blend[0], 1, f"blending differs: x, y, got, want = {worst_blend[1]}")


if __name__ == "__main__":
    unittest.main()
