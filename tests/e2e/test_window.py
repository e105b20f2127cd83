"""The engine window as a player meets it: keys, closing, focus, window
modes, dropped files and a second instance."""
import os
import re
import time
import unittest

from harness import Session
from window_support import App, HELPER


def in_order(test, text, lines):
    at = -1
    for line in lines:
        test.assertIn(line, text)
        test.assertGreater(text.index(line), at, f"{line!r} out of order\n{text}")
        at = text.index(line)


class Keys(unittest.TestCase):
    def test_keys_alt_and_closing(self):
        with Session("window_keys") as s:
            app = App(s, "app", env={"FIXTURE_CLOSE_ANSWER": "2,0"})
            self.assertTrue(app.ready(), app.lines())
            app.focus()
            mark = app.mark()
            app.keys("keydown", "a")
            time.sleep(0.4)
            app.keys("keyup", "a")
            self.assertTrue(app.wait_line("^key state 65: 0 0$", start=mark), app.lines())
            got = app.lines()[mark:]
            events = [line for line in got if line.startswith("event")]
            self.assertEqual(events[:3], ["event 8 65 0 0 0", "event 1 97", "event 9 65 1 0 0"], got)
            states = [line for line in got if line.startswith("key state")]
            self.assertEqual(states, ["key state 65: 3 1", "key state 65: 1 1", "key state 65: 0 0"], got)

            # Alt+A reaches the program as keys, opens no menu: the next key still arrives.
            mark = app.mark()
            app.keys("keydown", "alt", "keydown", "a", "keyup", "a", "keyup", "alt")
            app.keys("key", "b")
            self.assertTrue(app.wait_line("^event 1 98$", start=mark), app.lines()[mark:])
            got = app.lines()[mark:]
            for line in ("event 8 18 0 0 0", "event 8 65 0 0 0", "event 9 65 1 0 0", "event 9 18 1 0 0",
                         "event 8 66 0 0 0"):
                self.assertIn(line, got)
            self.assertNotIn("event 1 97", got)

            # Alt+Enter switches modes without a key event for Enter; the
            # section sign toggles the console and never reaches the program.
            mark = app.mark()
            app.keys("keydown", "alt", "keydown", "Return", "keyup", "Return", "keyup", "alt")
            app.keys("key", "section")
            app.keys("key", "c")
            self.assertTrue(app.wait_line("^event 1 99$", start=mark), app.lines()[mark:])
            got = app.lines()[mark:]
            self.assertFalse([line for line in got if re.match(r"event [89] 13 ", line)], got)
            self.assertNotIn("event 1 167", got)

            # Alt+F4: refused once (answer 2), then accepted.
            mark = app.mark()
            app.keys("keydown", "alt", "key", "F4", "keyup", "alt")
            self.assertTrue(app.wait_line("^event 13 answered 2$", start=mark), app.lines()[mark:])
            time.sleep(0.5)
            self.assertIsNone(app.proc.poll())
            app.keys("key", "d")
            self.assertTrue(app.wait_line("^event 1 100$", start=mark))
            app.keys("keydown", "alt", "key", "F4", "keyup", "alt")
            run = app.finish(30)
        self.assertEqual(run.code, 0, run)
        self.assertIn("Display modes: not available yet.", run.out, run)  # what Alt+Enter reached
        in_order(self, run.out, ["Created window (640x480) on desktop (1280x720).", "event 13 answered 0",
                                 "Signalling shutdown", "ZENTA Shutdown.", "fixture: Shutdown",
                                 "Destroying window...", "Unloading ProgImp Library."])


class Mouse(unittest.TestCase):
    def test_mouse_events_state_and_clipping(self):
        with Session("window_mouse") as s:
            app = App(s, "app", env={"FIXTURE_WATCH": "510,507", "FIXTURE_MOUSE_TO": "10.5,-20.5"})
            self.assertTrue(app.ready(), app.lines())
            left, top, right, bottom = app.window_rect()["client"]
            app.focus()
            mark = app.mark()
            app.keys("mousemove", str(left + 100), str(top + 50))
            self.assertTrue(app.wait_line("^event 2 0 100 50 0$", start=mark), app.lines()[mark:])
            self.assertTrue(app.wait_line("^mouse position 100,50$", start=mark), app.lines()[mark:])

            # A held left button is key 510 and keeps the pointer in the client area.
            app.keys("mousedown", "1")
            self.assertTrue(app.wait_line("^event 6 0 510 100 50$", start=mark))
            self.assertTrue(app.wait_line("^watch 510 key=3 ", start=mark))
            app.keys("mousemove", "2", "3")
            time.sleep(0.5)
            x, y = app.mouse_location()
            self.assertTrue(left <= x < right and top <= y < bottom, (x, y, left, top, right, bottom))
            self.assertFalse([line for line in app.lines()[mark:] if line.startswith("watch 510 key=0")])
            app.keys("mouseup", "1")
            self.assertTrue(app.wait_line("^event 5 0 510 ", start=mark))
            self.assertTrue(app.wait_line("^watch 510 key=0 ", start=mark))
            app.keys("mousemove", "2", "3")
            time.sleep(0.3)
            self.assertEqual(app.mouse_location(), (2, 3))

            # The other buttons and the wheel, in client coordinates.
            app.keys("mousemove", str(left + 30), str(top + 40))
            mark = app.mark()
            for button in ("3", "2", "8", "9"):
                app.keys("click", button)
            app.keys("click", "4")
            app.keys("click", "4")
            app.keys("click", "5")
            self.assertTrue(app.wait_line("^event 4 30 40 -120 0$", start=mark), app.lines()[mark:])
            got = app.lines()[mark:]
            for code in (511, 512, 513, 514):
                self.assertIn(f"event 6 0 {code} 30 40", got)
                self.assertIn(f"event 5 0 {code} 30 40", got)
            self.assertEqual(got.count("event 4 30 40 120 0"), 2, got)
            self.assertTrue(app.wait_line(r"^watch 507 key=0 analog=120\.000", start=mark), got)

            # SetMousePosition from the client area's corner, halves away from zero.
            app.keys("key", "M")
            self.assertTrue(app.wait_line("^moved mouse$", start=mark))
            time.sleep(0.3)
            self.assertEqual(app.mouse_location(), (left + 11, top - 21))
            app.keys("keydown", "alt", "key", "F4", "keyup", "alt")
            run = app.finish(30)
        self.assertEqual(run.code, 0, run)


class Focus(unittest.TestCase):
    def test_foreground_minimise_maximise_restore(self):
        with Session("window_focus") as s:
            app = App(s, "app")
            self.assertTrue(app.ready(), app.lines())
            first = app.window_rect()
            mark = app.mark()
            helper = app.helper("foreground", "1.5")
            self.assertEqual(helper.code, 0, helper)
            self.assertTrue(app.wait_line("^event 10 0$", start=mark), app.lines()[mark:])
            got = app.lines()[mark:]
            self.assertEqual([line for line in got if line.startswith("event 10")], ["event 10 1", "event 10 0"], got)

            mark = app.mark()
            app.helper("command", "minimize")
            self.assertTrue(app.wait_line("^event 10 1$", start=mark), app.lines()[mark:])
            app.helper("command", "maximize")
            self.assertTrue(app.wait_line("^event 10 0$", start=mark), app.lines()[mark:])
            app.helper("command", "restore")
            time.sleep(0.5)
            app.focus()
            mark = app.mark()
            app.keys("key", "W")
            after = app.window_rect(start=mark)
            self.assertEqual(after["rect"], first["rect"])
            app.keys("keydown", "alt", "key", "F4", "keyup", "alt")
            run = app.finish(30)
        self.assertEqual(run.code, 0, run)
        self.assertRegex(run.out, r"Window maximized: size \d+x\d+\.\.", run)


class Modes(unittest.TestCase):
    def test_window_modes(self):
        cases = [
            # developer settings, expected kind
            ({"force_resolution": "640x480"}, "captioned", (640, 480)),
            ({"force_resolution": "1280x600"}, "popup", (1280, 600)),
            ({"force_windowed": "0"}, "fullscreen", (1280, 720)),
        ]
        with Session("window_modes") as s:
            for index, (developer, kind, size) in enumerate(cases):
                app = App(s, f"app{index}", developer=developer, env={"FIXTURE_SECONDS": "0.5"})
                info = app.window_rect()
                run = app.finish(30)
                self.assertEqual(run.code, 0, run)
                self.assertIsNotNone(info, run)
                left, top, right, bottom = info["client"]
                self.assertEqual((right - left, bottom - top), size, (kind, info))
                self.assertIn("class icon is the executable's", run.out, run)
                style = info["style"]
                if kind == "captioned":
                    self.assertEqual(style & 0x00CB0000, 0x00CB0000, hex(style))
                    self.assertFalse(style & 0x80000000, hex(style))
                    wl, wt, wr, wb = info["rect"]
                    self.assertLessEqual(abs((wl + wr) - 1280), 1, info)
                    self.assertLessEqual(abs((wt + wb) - 720), 1, info)
                else:
                    self.assertTrue(style & 0x80000000, hex(style))
                    self.assertFalse(style & 0x00C00000, hex(style))
                if kind == "fullscreen":
                    self.assertEqual(info["rect"], [0, 0, 1280, 720])
                    self.assertIn("Created fullscreen window (1280x720) on desktop (1280x720).", run.out, run)


class Drop(unittest.TestCase):
    def test_dropped_paths(self):
        long_path = "C:\\" + "d" * 600 + "\\f.txt"
        accented = "C:\\" + "\u00e9" * 300
        paths = ["C:\\a\\b\\..\\c.txt", "C:\\..\\..\\x.txt", long_path, accented]
        with Session("window_drop") as s:
            outcomes = []
            for index, path in enumerate(paths):
                app = App(s, f"app{index}", env={"FIXTURE_DROP": path, "FIXTURE_SECONDS": "1"})
                found = app.wait_line("^event 21 5,7 path=(.*)$")
                run = app.finish(30)
                self.assertEqual(run.code, 0, run)
                self.assertIsNotNone(found, run)
                outcomes.append(found.group(1))
        self.assertEqual(outcomes[0], "C:/a/c.txt")
        self.assertEqual(outcomes[1], "C:/x.txt")
        self.assertEqual(outcomes[2], ("C:/" + "d" * 600)[:511])
        self.assertLessEqual(len(outcomes[3].encode("utf-8")), 511)
        self.assertTrue(set(outcomes[3][3:]) == {"\u00e9"}, outcomes[3])


class SecondInstance(unittest.TestCase):
    def test_launch_uri_goes_to_the_first_instance(self):
        with Session("window_second") as s:
            app = App(s, "app")
            self.assertTrue(app.ready(), app.lines())
            mark = app.mark()
            helper = s.start(HELPER, "foreground", "8")
            self.assertTrue(app.wait_line("^event 10 1$", start=mark), app.lines()[mark:])
            second = s.run(os.path.join(app.folder, "zenta.exe"), "--launch-uri", "zt://level/7", timeout=60)
            self.assertEqual(second.code, 0, second)
            self.assertIn("Multiple instances not allowed, terminating...", second.out, second)
            self.assertTrue(app.wait_line("^event 63 launch-uri=zt://level/7$", start=mark), app.lines()[mark:])
            got_active = app.wait_line("^event 10 0$", start=mark, timeout=5)
            self.assertIsNotNone(got_active, app.lines()[mark:])
            s.finish(helper, 30)
            app.keys("keydown", "alt", "key", "F4", "keyup", "alt")
            run = app.finish(30)
        self.assertEqual(run.code, 0, run)


if __name__ == "__main__":
    unittest.main(verbosity=2)
