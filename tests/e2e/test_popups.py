"""Real message boxes under Wine, answered through xdotool."""
import unittest

from harness import Session, exe, exit_code

PROBE = exe("tests", "e2e", "popup_probe.exe")


class Popups(unittest.TestCase):
    def test_ok_returns_one(self):
        with Session("popup_ok") as s:
            proc = s.start(PROBE, "ok")
            window = s.wait_window("Popup Probe - Warning")
            self.assertIsNotNone(window, "no message box appeared")
            s.press(window, "Return")
            run = s.finish(proc)
            self.assertEqual(run.code, 0, run)
            self.assertIn("result=1", run.out, run)

    def test_cancel_on_a_warning_ends_the_process_with_minus_one(self):
        with Session("popup_cancel") as s:
            proc = s.start(PROBE, "cancel")
            window = s.wait_window("Popup Probe - Warning")
            self.assertIsNotNone(window, "no message box appeared")
            s.press(window, "Escape")
            run = s.finish(proc)
            self.assertEqual(run.code, exit_code(-1), run)
            self.assertNotIn("returned", run.out, run)

    def test_worker_popup_is_shown_after_the_frame(self):
        with Session("popup_worker") as s:
            proc = s.start(PROBE, "worker")
            window = s.wait_window("Popup Probe - Warning")
            self.assertIsNotNone(window, "no message box appeared")
            s.press(window, "Return")
            run = s.finish(proc)
            self.assertEqual(run.code, 0, run)
            out = run.out
            # The worker is answered at once; the box waits for the frame's end.
            self.assertIn("worker result=4", out, run)
            self.assertIn("box shown after draw 2", out, run)
            self.assertLess(out.index("worker result=4"), out.index("box shown"), run)
            self.assertLess(out.index("draw 2"), out.index("box shown"), run)
            self.assertLess(out.index("box shown"), out.index("draw 3"), run)
            self.assertIn("box result=1", out, run)


if __name__ == "__main__":
    unittest.main(verbosity=2)
