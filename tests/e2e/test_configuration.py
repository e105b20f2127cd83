"""prog.xml and developer.xml as a game developer writes them: the program's
identity and user folders, variants, developer settings, features from the
command line, and the single-instance rule."""
import glob
import os
import shutil
import unittest

from harness import Session, exe, exit_code, write_prog_xml
from line_reader import LineReader

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "v15_66_9", "prog.dll")
START_FAILED = "[POPUP] Failed to initialize the application."


class Configuration(unittest.TestCase):
    def app(self, s, **prog_xml):
        """zenta.exe with the fixture library in a folder of its own; prog.xml
        written from `prog_xml` unless it is None."""
        folder = os.path.join(s.work, "app")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(ZENTA, folder)
        shutil.copy(FIXTURE, os.path.join(folder, "prog.dll"))
        if prog_xml.get("skip") is None:
            write_prog_xml(folder, **prog_xml)
        return folder

    def run_app(self, s, folder, features="NO_POPUPS", env=None):
        return s.run(os.path.join(folder, "zenta.exe"), "--features", features, env=env, timeout=60)

    def test_merge_rule_and_user_folders(self):
        with Session("config_merge") as s:
            roaming = glob.glob(os.path.join(s.prefix, "drive_c", "users", "*", "AppData", "Roaming"))
            for root in roaming:
                shutil.rmtree(os.path.join(root, "Tallow"), ignore_errors=True)
            folder = self.app(s, application={"name": "Title From Xml", "developer": "", "user_dir_name": "My Game!"},
                              developer={"logging_verbose_level": "WARNING"})
            run = self.run_app(s, folder)
            self.assertEqual(run.code, 0, run)
            # The title comes from prog.xml, the version number and callbacks from the library.
            self.assertIn("fixture: Init title='Title From Xml' version=15.66.9", run.out, run)
            self.assertIn("[POPUP] Program doesn't have 'zt_program_t::developer_name' set, "
                          "set 'prog->developer_name'", run.out, run)
            made = glob.glob(os.path.join(s.prefix, "drive_c", "users", "*", "AppData", "Roaming", "Tallow", "*"))
            self.assertEqual([os.path.basename(p) for p in made], ["My_Game_"], run)

    def test_missing_or_broken_prog_xml(self):
        with Session("config_missing") as s:
            missing = self.run_app(s, self.app(s, skip=True))
        self.assertEqual(missing.code, 0, missing)
        self.assertIn("Cannot find prog.xml. It should be located in res://.", missing.out, missing)
        self.assertIn(START_FAILED, missing.out, missing)
        self.assertNotIn("fixture: Init", missing.out, missing)

        with Session("config_broken") as s:
            folder = self.app(s, skip=True)
            with open(os.path.join(folder, "prog.xml"), "w") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n<root>\n<array id="PARAMETERS">\n<node id="APP')
            broken = self.run_app(s, folder)
        # The data manager's own reports are warnings below the default level.
        self.assertEqual(broken.code, 0, broken)
        self.assertIn("Cannot find prog.xml. It should be located in res://.", broken.out, broken)
        self.assertIn(START_FAILED, broken.out, broken)

    def test_no_matching_variant_exits_minus_one(self):
        message = "No build variant found for current platform id '%s'."
        cases = [  # (variants, developer node, platform id named, runs)
            ({"LINUX": {}}, None, "WINDOWS", False),
            ({"WINDOWS": {}}, {"force_variant": "NOPE"}, "NOPE", False),
            ({"LINUX": {}}, {"force_variant": "LINUX"}, None, True),
        ]
        for variants, developer, named, runs in cases:
            with self.subTest(variants=variants, developer=developer):
                with Session("config_variant") as s:
                    run = self.run_app(s, self.app(s, variants=variants, developer=developer))
                if runs:
                    self.assertEqual(run.code, 0, run)
                    self.assertIn("fixture: Init", run.out, run)
                else:
                    self.assertEqual(run.code, exit_code(-1), run)
                    self.assertIn(message % named, run.out, run)
                    self.assertNotIn("fixture: Init", run.out, run)

    def test_developer_xml_replaces_the_developer_node(self):
        # "Supported resolutions" is a developer-mode message at verbose level INFO.
        with Session("config_developer") as s:
            folder = self.app(s, developer={"developer_mode": "0", "logging_verbose_level": "INFO"},
                              extra='<array id="LEVELS"><node id="a" x="1" x="2"/><node id="a"/></array>')
            plain = self.run_app(s, folder)
            with open(os.path.join(folder, "developer.xml"), "w") as f:
                f.write('<?xml version="1.0" encoding="UTF-8"?>\n<root><array id="PARAMETERS">'
                        '<node id="DEVELOPER" developer_mode="true" logging_verbose_level="INFO"/>'
                        '</array></root>\n')
            developer = self.run_app(s, folder)
        self.assertEqual(plain.code, 0, plain)
        # The plain run did start the program; what it lacks is developer mode.
        self.assertIn("fixture: Init", plain.out, plain)
        self.assertNotIn("Supported resolutions:", plain.out, plain)
        self.assertEqual(developer.code, 0, developer)
        self.assertIn("Supported resolutions: '7680x4320,", developer.out, developer)
        # Developer mode checks prog.xml for duplicates.
        self.assertIn("Array 'LEVELS' contains two nodes with id 'a'.", developer.out, developer)
        self.assertIn("Node 'a' contains duplicate parameters with id 'x'.", developer.out, developer)
        self.assertNotIn("contains two nodes", plain.out, plain)

    def test_values_longer_than_the_record_fields_are_cut(self):
        with Session("config_long") as s:
            run = self.run_app(s, self.app(s, application={"name": "T" * 300}))
        self.assertEqual(run.code, 0, run)
        self.assertIn("fixture: Init title='%s' " % ("T" * 127), run.out, run)
        self.assertNotIn("T" * 128, run.out, run)

    def test_second_instance_of_the_same_program(self):
        with Session("config_instances") as s:
            folder = self.app(s, application={"fps_limit": "30"})
            first = s.start(os.path.join(folder, "zenta.exe"), "--features", "NO_POPUPS",
                            env={"FIXTURE_FRAMES": "1000000"})
            reader = LineReader(first)
            # The program's Init runs after the instance check, so the first
            # instance holds its mutex once that line has come.
            self.assertIsNotNone(reader.wait_for("fixture: Init", timeout=60),
                                 "".join(line for _, line in reader.lines))
            second = self.run_app(s, folder)
            allowed = self.run_app(s, folder, "NO_POPUPS,ALLOW_MULTIPLE_PROGRAM_INSTANCES", env={"FIXTURE_FRAMES": "3"})
            self.assertIsNone(first.poll(), "the first instance kept running")
            first.kill()
            reader.finish(timeout=30)
        self.assertEqual(second.code, 0, second)
        self.assertIn("Other instance detected.", second.out, second)
        self.assertIn("Multiple instances not allowed, terminating...", second.out, second)
        self.assertNotIn("fixture: Init", second.out, second)
        self.assertEqual(allowed.code, 0, allowed)
        self.assertIn("Other instance detected.", allowed.out, allowed)
        self.assertIn("fixture: Init", allowed.out, allowed)


if __name__ == "__main__":
    unittest.main(verbosity=2)
