"""Loading prog.dll: versions, exports, missing or broken libraries."""
import os
import shutil
import unittest

from harness import Session, exe, write_prog_xml, exit_code

ZENTA = exe("bin", "zenta.exe")


def fixture(name):
    return exe("tests", "e2e", "fixtures", name, "prog.dll")


class ProgramLibrary(unittest.TestCase):
    def run_with(self, name, library, *args, env=None, application=None):
        """zenta.exe in a folder of its own with `library` as its prog.dll (None: no library)."""
        with Session(name) as s:
            folder = os.path.join(s.work, "app")
            os.makedirs(folder)
            shutil.copy(ZENTA, folder)
            write_prog_xml(folder, application=application)
            if library:
                shutil.copy(library, os.path.join(folder, "prog.dll"))
            return s.run(os.path.join(folder, "zenta.exe"), "--features", "NO_POPUPS", *args, env=env, timeout=60)

    def test_versions(self):
        accepted = self.run_with("lib_15_66_9", fixture("v15_66_9"))
        self.assertEqual(accepted.code, 0, accepted)
        self.assertIn("Program implementation validation OK.", accepted.out, accepted)
        self.assertIn("fixture: Init", accepted.out, accepted)
        self.assertIn("version=15.66.9", accepted.out, accepted)  # the library's version number is kept
        self.assertIn("fixture: Shutdown", accepted.out, accepted)
        for name, shown in (("v15_67_0", "15.67.0"), ("v16_66_6", "16.66.6")):
            run = self.run_with("lib_" + name, fixture(name))
            self.assertEqual(run.code, 0, run)
            self.assertIn(f"Program library uses incompatible ZENTA interface ({shown} instead of 15.66.6). "
                          "This program cannot run.", run.out, run)
            self.assertIn("Unloading ProgImp Library.", run.out, run)
            self.assertNotIn("fixture: Init", run.out, run)

    def test_get_interface_only(self):
        run = self.run_with("lib_get_interface", fixture("get_interface"), env={"FIXTURE_FRAMES": "5"})
        self.assertEqual(run.code, 0, run)
        self.assertIn("fixture: Init", run.out, run)
        self.assertIn("fixture: Shutdown", run.out, run)

    def test_events_from_workers(self):
        # 8000 events posted by four worker threads during one frame: every
        # one delivered, each worker's in its posting order.
        run = self.run_with("lib_events", fixture("v15_66_9"), env={"FIXTURE_EVENTS": "8000", "FIXTURE_FRAMES": "600"},
                            application={"fps_limit": "60"})
        self.assertEqual(run.code, 0, run)
        self.assertIn("fixture: events received=8000 out_of_order=0", run.out, run)

    def test_no_interface(self):
        run = self.run_with("lib_no_interface", fixture("no_interface"))
        self.assertEqual(run.code, 0, run)
        self.assertIn("[POPUP] Program library file bad: Interface not found. Please download and install the "
                      "application again.", run.out, run)
        self.assertIn("[POPUP] Failed to initialize the application.", run.out, run)

    def test_missing_or_broken_library(self):
        missing = self.run_with("lib_missing", None)
        self.assertEqual(missing.code, 1, missing)
        self.assertIn("Failed to locate Program library file. Please download and install the application again.",
                      missing.out, missing)
        with Session("lib_text_file") as s:
            broken = os.path.join(s.work, "not-a-library.dll")
            with open(broken, "w") as f:
                f.write("this is not a library\n")
        broken_run = self.run_with("lib_broken", broken)
        self.assertEqual(broken_run.code, 1, broken_run)


if __name__ == "__main__":
    unittest.main(verbosity=2)
