"""zenta.exe and the spine as a user runs them."""
import re
import time
import unittest

from harness import Session, exe
from line_reader import LineReader

ZENTA = exe("bin", "zenta.exe")
PROBE = exe("tests", "e2e", "popup_probe.exe")


class Spine(unittest.TestCase):
    def test_runs_frames_and_shuts_down_in_order(self):
        with Session("spine_frames") as s:
            run = s.run(ZENTA, "--frames", "5", timeout=60)
            self.assertEqual(run.code, 0, run)
            order = ["Preinitialization complete.", "Endianness: 1234.", "Initializing Program",
                     "Ran 5 frames as asked on the command line.", "ZENTA Shutdown.",
                     "Waiting for threads to exit... (0 threads)", "Unloading ProgImp Library."]
            at = -1
            for line in order:
                self.assertIn(line, run.out, run)
                self.assertGreater(run.out.index(line), at, f"{line!r} out of order\n{run}")
                at = run.out.index(line)

    def test_example_program_keeps_its_count_in_the_user_folder(self):
        with Session("spine_example") as s:
            runs = [s.run(ZENTA, "--frames", "180", timeout=90) for _ in range(2)]
        numbers = []
        for run in runs:
            self.assertEqual(run.code, 0, run)
            self.assertIn("hello: my own event arrived.", run.out, run)
            self.assertIn("hello: Shutdown after 180 frames", run.out, run)
            found = re.search(r"hello: run number (\d+) on this machine\.", run.out)
            self.assertIsNotNone(found, run)
            numbers.append(int(found.group(1)))
        self.assertEqual(numbers[1], numbers[0] + 1)

    def test_example_program_answers_keys_and_quits_on_escape(self):
        with Session("spine_example_keys") as s:
            proc = s.start(ZENTA)
            window = s.wait_window("Hello ZENTA")
            self.assertIsNotNone(window)
            time.sleep(0.5)
            s.xdotool("windowfocus", window)
            time.sleep(0.3)
            s.xdotool("key", "h")
            s.xdotool("key", "Escape")
            run = s.finish(proc, 30)
        self.assertEqual(run.code, 0, run)
        self.assertIn("hello: key 72 pressed.", run.out, run)
        self.assertIn("hello: typed 'h'.", run.out, run)
        self.assertIn("hello: key 27 pressed.", run.out, run)

    def test_shutdown_waits_twelve_seconds_for_a_stuck_thread(self):
        with Session("spine_stuck") as s:
            reader = LineReader(s.start(PROBE, "stuck"))
            run = reader.finish(timeout=90)
            self.assertEqual(run.code, 0, run)
            # The wait alone, from its first line to the time-out line: Wine's
            # start-up and the rest of shutdown are not part of it.
            began = reader.arrival("Waiting for threads to exit... (1 threads)")
            ended = reader.arrival("Time out: 1 threads left running!")
            self.assertIsNotNone(began, run)
            self.assertIsNotNone(ended, run)
            self.assertGreaterEqual(ended - began, 11.9, run)
            self.assertLess(ended - began, 15.0, run)
            self.assertIn("[WARNING] Time out: 1 threads left running!", run.out, run)
            self.assertIn("List of threads alive:", run.out, run)
            self.assertRegex(run.out, r"#\d+\. 'Stuck' \(id 2\)", run)
            self.assertIn("Shutdown callback", run.out, run)


if __name__ == "__main__":
    unittest.main(verbosity=2)
