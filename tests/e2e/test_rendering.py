"""Presented frames: a program drawing with OpenGL in Draw, what the screen
shows, the swap interval, the renderer's log lines, and drivers too old to
run."""
import os
import re
import shutil
import subprocess
import time
import unittest

from harness import Session, exe, write_prog_xml
from window_support import windows_path

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "gl", "prog.dll")
WIDTH, HEIGHT = 1280, 720  # the harness's Xvfb screen


class GLApp:
    """zenta.exe with the GL fixture in a folder of its own."""

    def __init__(self, session, name, features="", env=None, args=(), application=None):
        self.s = session
        folder = os.path.join(session.work, name)
        os.makedirs(folder)
        shutil.copy(ZENTA, folder)
        shutil.copy(FIXTURE, os.path.join(folder, "prog.dll"))
        write_prog_xml(folder, application={"fps_limit": "30", **(application or {})},
                       developer={"developer_mode": "0", "force_windowed": "1", "logging_verbose_level": "0"})
        self.out = os.path.join(session.work, name + "-fixture.txt")
        full_env = {"FIXTURE_OUT": windows_path(self.out)}
        full_env.update(env or {})
        feature_list = ",".join(f for f in ("NO_POPUPS", features) if f)
        self.proc = session.start(os.path.join(folder, "zenta.exe"), "--features", feature_list, *args, env=full_env)

    def lines(self):
        try:
            with open(self.out, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_line(self, pattern, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for line in self.lines():
                found = re.search(pattern, line)
                if found:
                    return found
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        return None

    def client(self):
        found = self.wait_line(r"^client (-?\d+),(-?\d+),(-?\d+),(-?\d+)$")
        return [int(v) for v in found.groups()] if found else None

    def finish(self, timeout=60):
        return self.s.finish(self.proc, timeout)


def screenshot(session):
    shot = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=session.env,
                          capture_output=True, timeout=30).stdout
    assert len(shot) == WIDTH * HEIGHT * 3, len(shot)
    return lambda x, y: tuple(shot[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3])


class PresentedFrames(unittest.TestCase):
    def test_program_draws_with_gl_and_the_frame_reaches_the_screen(self):
        with Session("gl_frames") as s:
            app = GLApp(s, "app", features="DISABLE_VSYNC", env={"FIXTURE_DRAWS": "90"})
            left, top, right, bottom = app.client() or self.fail(app.lines())
            self.assertTrue(app.wait_line("^draw 20$"), app.lines())
            pixel = screenshot(s)
            middle = pixel((left + right) // 2, (top + bottom) // 2)
            corner = pixel(left + 10, bottom - 10)
            run = app.finish()
        self.assertEqual(run.code, 0, run)
        self.assertEqual(middle, (255, 0, 0), run)
        self.assertEqual(corner, (0, 0, 255), run)
        lines = app.lines()
        self.assertIn("read middle 255,0,0 corner 0,0,255", lines)  # the back buffer before presenting
        self.assertIn("swap interval 0", lines)  # DISABLE_VSYNC
        self.assertIn("viewport 0,0,640,480", lines)
        # GetSystemInfoText, one line each: "CPU: ...", "GPU: ...", ...
        self.assertTrue([line for line in lines if line.startswith("GPU: llvmpipe")], lines)
        out = run.out
        self.assertRegex(out, r"Using OpenGL renderer version 4\.\d \(core profile\)\.")
        self.assertIn("Using OpenGL Shading Language version 4.40.", out)
        features = out.index("OpenGL renderer supports the following features:")
        for name in ("Buffer Memory Mapping", "Immutable Textures", "Vertex Array Objects",
                     "BGRA Vertex Attribute Format"):
            self.assertGreater(out.index(name), features, name)
        self.assertRegex(out, r"  GPU: Wine Adapter")  # the display adapter, said before the renderer exists
        self.assertIn("Zenta RendererImplementation Shutdown.", out)
        self.assertLess(out.index("Zenta RendererImplementation Shutdown."), out.index("Destroying window..."))

    def test_vsync_asks_for_interval_one(self):
        with Session("gl_vsync") as s:
            app = GLApp(s, "app", env={"FIXTURE_DRAWS": "3"})
            run = app.finish()
        self.assertEqual(run.code, 0, run)
        self.assertIn("swap interval 1", app.lines(), run)

    def test_black_screen_feature_draws_instead_of_the_program(self):
        with Session("gl_black") as s:
            app = GLApp(s, "app", features="DISABLE_VSYNC,DEBUG_DRAW_BLACK_SCREEN_INSTEAD_OF_PROGRAM",
                        args=("--frames", "90"))
            left, top, right, bottom = app.client() or self.fail(app.lines())
            time.sleep(1.0)
            pixel = screenshot(s)
            middle = pixel((left + right) // 2, (top + bottom) // 2)
            corner = pixel(left + 10, bottom - 10)
            run = app.finish()
        self.assertEqual(run.code, 0, run)
        self.assertEqual(middle, (0, 0, 0), run)
        self.assertEqual(corner, (0, 0, 0), run)
        self.assertFalse([line for line in app.lines() if line.startswith(("draw", "read", "swap"))], app.lines())


class OldDrivers(unittest.TestCase):
    def test_drivers_the_renderer_cannot_use_end_start_up(self):
        cases = [
            ("2.0", {"MESA_GL_VERSION_OVERRIDE": "2.0"}, "OpenGL renderer version 2.0 is not supported."),
            ("2.1 without framebuffers",
             {"MESA_GL_VERSION_OVERRIDE": "2.1",
              "MESA_EXTENSION_OVERRIDE": "-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object"},
             "OpenGL renderer failed to get the required extensions."),
        ]
        for name, env, line in cases:
            with self.subTest(name), Session("gl_old_driver") as s:
                app = GLApp(s, "app", features="DISABLE_VSYNC", env=env)
                box = s.wait_window("ZENTA")
                self.assertIsNotNone(box, "no message box")
                s.press(box, "Return")
                run = app.finish()
                self.assertEqual(run.code, 1, run)
                out = run.out
                self.assertIn(line, out)
                graphics = out.index("Unable to initialize the graphics (640x480 windowed). Please try restarting "
                                     "the application.")
                self.assertGreater(out.index("Destroying window..."), graphics)
                self.assertFalse([l for l in app.lines() if l.startswith("client")], "the program never starts")


if __name__ == "__main__":
    unittest.main(verbosity=2)
