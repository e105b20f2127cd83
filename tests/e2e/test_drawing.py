"""Drawing through the graphics table: a fixture program draws rectangles,
blend modes, a scaled checker, scissors, render targets, lines, triangles and
buffers filled by a worker thread, reads the pixels back in process and
reports them; the expected values are worked out here independently."""
import os
import re
import shutil
import unittest

from harness import Session, exe, write_prog_xml
from window_support import windows_path

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "draw", "prog.dll")

RED, GREEN, BLUE, BLACK, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0), (255, 255, 255)


def run_fixture(name):
    with Session(name) as s:
        folder = os.path.join(s.work, "app")
        os.makedirs(folder)
        shutil.copy(ZENTA, folder)
        shutil.copy(FIXTURE, os.path.join(folder, "prog.dll"))
        write_prog_xml(folder, application={"fps_limit": "30"},
                       developer={"developer_mode": "0", "force_windowed": "1", "logging_verbose_level": "0"})
        out = os.path.join(s.work, "fixture.txt")
        proc = s.start(os.path.join(folder, "zenta.exe"), "--features", "NO_POPUPS,DISABLE_VSYNC",
                       env={"FIXTURE_OUT": windows_path(out)})
        run = s.finish(proc, 120)
        with open(out, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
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


if __name__ == "__main__":
    unittest.main()
