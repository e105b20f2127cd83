"""What a program reads back from its settings: prog.xml values through the
root table and the GetProductValue call, the record flags that features set,
packages matched against the size the program runs at, and the log of a
second instance."""
import glob
import os
import shutil
import time
import unittest

from harness import Session, exe, write_prog_xml

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "v15_66_9", "prog.dll")


def app(s, **prog_xml):
    folder = os.path.join(s.work, "app")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(ZENTA, folder)
    shutil.copy(FIXTURE, os.path.join(folder, "prog.dll"))
    write_prog_xml(folder, **prog_xml)
    return folder


def run_app(s, folder, features="NO_POPUPS", env=None):
    return s.run(os.path.join(folder, "zenta.exe"), "--features", features, env=env, timeout=60)


class ProgramSettings(unittest.TestCase):
    def test_variant_value_then_application_then_null(self):
        with Session("settings_parameters") as s:
            folder = app(s, application={"greeting": "from-app", "app_only": "app-value"},
                         variants={"WINDOWS": {"greeting": "from-variant"}})
            run = run_app(s, folder, env={"FIXTURE_PARAMETERS": "greeting,app_only,no_such_key"})
        self.assertEqual(run.code, 0, run)
        for via in ("parameter", "product"):
            self.assertIn(f"fixture: {via} 'greeting'='from-variant'", run.out, run)
            self.assertIn(f"fixture: {via} 'app_only'='app-value'", run.out, run)
            self.assertIn(f"fixture: {via} 'no_such_key'=null", run.out, run)
        self.assertNotIn("not available yet", run.out.split("fixture: Init")[1].split("fixture: Shutdown")[0], run)
        self.assertNotIn("Missing platform variant", run.out, run)

    def test_record_flags_and_packages_follow_the_merged_record(self):
        # prog.xml gives no reference size: the program's own 1920x1080 decides.
        variant = {"packages": "@res>=1280x*:hd,@res<=1024x*:sd", "gfx_packages": "gfx-480,gfx-1080",
                   "base_package_height": "480"}
        cases = [  # features, multi_pointer, no_sound
            ("NO_POPUPS", 0, 0),
            ("NO_POPUPS,MULTITOUCH,NO_SOUND", 1, 1),
            ("NO_POPUPS,MULTIMOUSE", 1, 0),
        ]
        with Session("settings_record") as s:
            folder = app(s, variants={"WINDOWS": variant})
            runs = [run_app(s, folder, features, env={"FIXTURE_SIZE": "1920x1080",
                                                      "FIXTURE_SEARCH_PATHS": "res://hd,res://sd"})
                    for features, _, _ in cases]
        for (features, multi_pointer, no_sound), run in zip(cases, runs):
            with self.subTest(features=features):
                self.assertEqual(run.code, 0, run)
                self.assertIn(f"fixture: record multi_pointer={multi_pointer} no_sound={no_sound} size=1920x1080",
                              run.out, run)
                self.assertIn("fixture: search path 'res://hd'=1", run.out, run)
                self.assertIn("fixture: search path 'res://sd'=0", run.out, run)
                self.assertIn("Using gfx package 'gfx-1080'", run.out, run)

    def test_second_instance_keeps_the_running_instance_log(self):
        with Session("settings_instances") as s:
            roaming = os.path.join(s.prefix, "drive_c", "users", "*", "AppData", "Roaming", "*", "LogTest", "logs")
            for old in glob.glob(os.path.join(roaming, "*.log")):
                os.remove(old)
            folder = app(s, application={"program_id": "zenta-log-test", "user_dir_name": "LogTest",
                                         "fps_limit": "30"})
            first = s.start(os.path.join(folder, "zenta.exe"), "--features", "NO_POPUPS",
                            env={"FIXTURE_FRAMES": "1000000"})
            first_log = None
            deadline = time.time() + 60
            while time.time() < deadline and first_log is None:
                for path in glob.glob(os.path.join(roaming, "zenta-log-test.log")):
                    with open(path, errors="replace") as f:
                        if "fixture: Init" in f.read():
                            first_log = path
                time.sleep(0.2)
            self.assertIsNotNone(first_log, "the first instance started and logged")
            second = run_app(s, folder)
            self.assertIsNone(first.poll(), "the first instance kept running")
            with open(first_log, errors="replace") as f:
                first_text = f.read()
            second_logs = glob.glob(os.path.join(os.path.dirname(first_log), "zenta-log-test-*.log"))
            second_text = ""
            for path in second_logs:
                with open(path, errors="replace") as f:
                    second_text += f.read()
        self.assertEqual(second.code, 0, second)
        self.assertIn("Multiple instances not allowed, terminating...", second.out, second)
        # The running instance's log still holds its own start and nothing of the second's.
        self.assertTrue(first_text.startswith("Tallow ZT (API 15.66.06"), first_text[:300])
        self.assertIn("fixture: Init", first_text)
        self.assertNotIn("Other instance detected.", first_text)
        self.assertEqual([os.path.basename(p) for p in second_logs], ["zenta-log-test-1.log"])
        self.assertIn("Other instance detected.", second_text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
