"""Gamepads as a player feels them, through stand-in XInput libraries that
play scripted pads and record what the engine asks of them."""
import os
import re
import time
import unittest

from harness import Session, exe
from window_support import App

STANDINS = exe("tests", "e2e", "fixtures", "xinput")
BASE_OVERRIDES = "mscoree,mshtml,winemenubuilder.exe="

# at_ms pad connected buttons left_trigger right_trigger lx ly rx ry
SCRIPT = """
0 0 1 0 0 0 0 0 0 0
0 1 1 0x1000 0 0 0 0 0 0
600 0 1 0x1000 0 0 0 0 0 0
1000 0 1 0 0 0 0 0 0 0
1400 0 1 0 0 0 19661 0 0 0
1800 0 1 0 0 0 3277 0 0 0
2200 0 1 0 0 26 0 0 0 0
2600 0 1 0 0 77 0 0 0 0
3000 1 0 0 0 0 0 0 0 0
"""


def standin(folder, name):
    return os.path.join(STANDINS, folder, name + ".dll"), name + ".dll"


class Gamepads(unittest.TestCase):
    def test_scripted_pads(self):
        with Session("gamepads") as s:
            script = os.path.join(s.work, "pads.txt")
            with open(script, "w") as f:
                f.write(SCRIPT)
            calls = os.path.join(s.work, "xinput-calls.txt")
            app = App(s, "app", extra_files=[standin("v1_4", "xinput1_4")],
                      env={"WINEDLLOVERRIDES": BASE_OVERRIDES + ";xinput1_4=n,b",
                           "ZT_XINPUT_SCRIPT": "Z:" + script.replace("/", "\\"),
                           "ZT_XINPUT_LOG": "Z:" + calls.replace("/", "\\"),
                           "FIXTURE_WATCH": "804,805,864", "FIXTURE_MOTOR": "2.0", "FIXTURE_SECONDS": "8"})
            self.assertTrue(app.ready(), app.lines())
            self.assertTrue(app.wait_line("^watch 864 key=0 ", timeout=10), app.lines())
            time.sleep(0.3)
            helper = app.helper("foreground", "1")
            self.assertEqual(helper.code, 0, helper)
            run = app.finish(30)
            with open(calls) as f:
                recorded = f.read().splitlines()
        self.assertEqual(run.code, 0, run)
        got = app.lines()
        self.assertEqual(recorded[0], "loaded xinput1_4")
        events = [line for line in got if line.startswith("event")]

        # A pressed and released: key events for 826.
        self.assertIn("event 8 826 0 0 0", events)
        self.assertIn("event 9 826 1 0 0", events)
        # Left stick at 60 % reads 0.5 along its direction, at 10 % nothing.
        stick = [line for line in got if line.startswith("watch 804")]
        self.assertTrue(any("analog=0.500" in line for line in stick), stick)
        self.assertTrue(stick[-1].startswith("watch 804 key=0 analog=0.000"), stick)
        self.assertFalse([line for line in got if line.startswith("watch 805") and "analog=0.000" not in line])
        # The right trigger from 0.1 to 0.3: one key-down. Losing focus lets
        # go of it; focus back, it is pressed again.
        inactive = events.index("event 10 1")
        self.assertEqual(events[:inactive].count("event 8 802 0 0 0"), 1, events)
        self.assertIn("event 9 802 1 0 0", events[inactive:])
        # Pad 1 unplugged while holding A: A goes up and 864 drops at once.
        self.assertIn("event 8 890 0 0 0", events)
        self.assertIn("event 9 890 1 0 0", events)
        self.assertTrue([line for line in got if line.startswith("watch 864 key=0")], got)

        sets = [line for line in recorded if line.startswith("set")]
        stop = sets.index("set 0 0 0")
        self.assertEqual(sets[:stop], ["set 0 65535 0"], sets)  # 2.0 is full speed, sent once
        self.assertIn("event 10 1", got)

        # Pad 1 is asked again only a second after each failed read.
        times = [int(line.split()[2]) for line in recorded if line.startswith("get 1 ")]
        unplugged = [t for t in times if t >= 3000]
        self.assertGreaterEqual(len(unplugged), 3, times)
        gaps = [b - a for a, b in zip(unplugged, unplugged[1:])]
        # (a longer gap is the time without focus, when nothing is read)
        self.assertTrue(all(gap >= 990 for gap in gaps) and any(gap <= 1300 for gap in gaps), gaps)

    def test_libraries(self):
        cases = [
            # overrides, stand-in, what the run shows
            (";xinput1_4=;xinput1_3=n,b", standin("v1_3", "xinput1_3"), "loaded xinput1_3"),
            (";xinput1_4=;xinput1_3=", None, "XInput error: failed to load library (0x00050000, platform error 0)."),
            (";xinput1_4=n,b", standin("no_set_state", "xinput1_4"),
             "XInput error: failed to load functions (0x00050001, platform error 0)."),
        ]
        with Session("gamepad_libraries") as s:
            for index, (overrides, library, expected) in enumerate(cases):
                calls = os.path.join(s.work, f"calls{index}.txt")
                app = App(s, f"app{index}", extra_files=[library] if library else [],
                          env={"WINEDLLOVERRIDES": BASE_OVERRIDES + overrides, "FIXTURE_SECONDS": "0.5",
                               "ZT_XINPUT_LOG": "Z:" + calls.replace("/", "\\")})
                run = app.finish(30)
                self.assertEqual(run.code, 0, run)
                recorded = ""
                if os.path.exists(calls):
                    with open(calls) as f:
                        recorded = f.read()
                self.assertIn(expected, run.out + recorded, run)
                if "0x00050001" in expected:
                    self.assertNotIn("get ", recorded)  # disabled: never asked


if __name__ == "__main__":
    unittest.main(verbosity=2)
