"""The OpenGL back end's pixels on the real driver (llvmpipe), as it is and
under Mesa's overrides for older GL: the same draws must give the same
colours on every path."""
import os
import subprocess
import time
import unittest

from harness import Session, exe
from window_support import windows_path

PROGRAM = exe("tests", "e2e", "renderer_pixels.exe")

CONFIGURATIONS = [
    ("4.5 core", {}, "#version 440"),
    ("3.1 without BGRA or anisotropy",
     {"MESA_GL_VERSION_OVERRIDE": "3.1",
      "MESA_EXTENSION_OVERRIDE": "-GL_EXT_vertex_array_bgra -GL_ARB_vertex_array_bgra "
                                 "-GL_EXT_texture_filter_anisotropic"}, None),
    ("2.1 with EXT framebuffers", {"MESA_GL_VERSION_OVERRIDE": "2.1",
                                   "MESA_EXTENSION_OVERRIDE": "-GL_ARB_framebuffer_object"}, None),
]


class RendererPixels(unittest.TestCase):
    def test_every_gl_path_draws_the_same_pixels(self):
        for name, env, _ in CONFIGURATIONS:
            with self.subTest(name), Session("renderer_pixels") as s:
                run = s.run(PROGRAM, env=env, timeout=300)
                self.assertEqual(run.code, 0, run)
                self.assertIn("[  PASSED  ]", run.out, run)
                if name.startswith("3.1"):
                    self.assertIn("Using OpenGL Shading Language version 1.40.", run.out)
                    self.assertNotIn("BGRA Vertex Attribute Format", run.out)
                if name.startswith("2.1"):
                    self.assertIn("Using OpenGL Shading Language version 1.20.", run.out)
                    self.assertNotIn("Buffer Memory Mapping", run.out)


class FullscreenMode(unittest.TestCase):
    def test_fullscreen_800_by_600_fills_the_1280_by_720_display(self):
        with Session("renderer_fullscreen") as s:
            ready = os.path.join(s.work, "ready")
            done = os.path.join(s.work, "done")
            proc = s.start(PROGRAM, "--gtest_filter=*Fullscreen*",
                           env={"PIXELS_SPLIT_READY": windows_path(ready), "PIXELS_SPLIT_DONE": windows_path(done)})
            deadline = time.time() + 120
            while not os.path.exists(ready) and proc.poll() is None and time.time() < deadline:
                time.sleep(0.1)
            time.sleep(0.5)
            shot = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=s.env,
                                  capture_output=True, timeout=30).stdout
            open(done, "w").close()
            run = s.finish(proc, 120)
        self.assertEqual(run.code, 0, run)
        self.assertEqual(len(shot), 1280 * 720 * 3)

        def pixel(x, y):
            return tuple(shot[(y * 1280 + x) * 3:(y * 1280 + x) * 3 + 3])
        for x, want in ((20, (255, 0, 0)), (630, (255, 0, 0)), (650, (0, 0, 255)), (1260, (0, 0, 255))):
            for y in (20, 360, 700):
                self.assertEqual(pixel(x, y), want, (x, y))


if __name__ == "__main__":
    unittest.main(verbosity=2)
