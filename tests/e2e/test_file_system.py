"""The file system as a program sees it: an archive made with zt-pak beside
the executable, user:// and save:// files in the user's folders, the log file."""
import glob
import os
import shutil
import unittest

from harness import Session, exe, write_prog_xml

ZENTA = exe("bin", "zenta.exe")
PAK_TOOL = exe("bin", "zt-pak.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "file_system", "prog.dll")


class FileSystem(unittest.TestCase):
    def test_program_reads_archives_and_saves(self):
        with Session("file_system") as s:
            app = os.path.join(s.work, "app")
            os.makedirs(os.path.join(app, "data", "sub"))
            shutil.copy(ZENTA, app)
            # The user folder is then "Tallow"; warnings reach the log.
            write_prog_xml(app, application={"developer": ""}, developer={"logging_verbose_level": "INFO"})
            shutil.copy(FIXTURE, os.path.join(app, "prog.dll"))
            source = os.path.join(s.work, "pack", "data")
            os.makedirs(os.path.join(source, "sub"))
            with open(os.path.join(source, "greeting.txt"), "w") as f:
                f.write("from the archive")
            with open(os.path.join(source, "sub", "deep.txt"), "w") as f:
                f.write("deep")
            # A loose file of the same name: the archive hides it.
            with open(os.path.join(app, "data", "greeting.txt"), "w") as f:
                f.write("loose")
            packed = s.run(PAK_TOOL, "pack", source, "-o", os.path.join(app, "data.pak"), "--quiet", timeout=60)
            self.assertEqual(packed.code, 0, packed)

            users = os.path.join(s.prefix, "drive_c", "users")
            for old in glob.glob(os.path.join(users, "*", "AppData", "Roaming", "Tallow")):
                shutil.rmtree(old)
            run = s.run(os.path.join(app, "zenta.exe"), "--features", "NO_POPUPS", timeout=60)
            self.assertEqual(run.code, 0, run)
            self.assertIn("fs: res data 'from the archive'", run.out, run)
            self.assertIn("fs: found 'res://data/greeting.txt'", run.out, run)
            self.assertIn("fs: found 'res://data/sub/deep.txt'", run.out, run)
            self.assertEqual(run.out.count("fs: found 'res://data/greeting.txt'"), 1, run)
            self.assertIn("fs: user note 'written by the program'", run.out, run)
            self.assertIn("fs: mount 1", run.out, run)
            self.assertIn("fs: hostile refused", run.out, run)

            saves = glob.glob(os.path.join(users, "*", "AppData", "Roaming", "Tallow", "*", "save", "slot1.sav"))
            self.assertEqual(len(saves), 1, run)
            with open(saves[0]) as f:
                self.assertEqual(f.read(), "level=7")
            self.assertEqual(glob.glob(saves[0] + ".zt-commit*"), [])

            # The held save was neither appended to nor replaced; nothing
            # opened where a commit could not succeed or a device answers.
            self.assertIn("fs: held save append refused", run.out, run)
            self.assertIn("fs: save in a missing folder refused", run.out, run)
            for device in ("user://nul", "user://CON.txt", "user://aux.log", "user://com1", "user://Lpt9.dat"):
                self.assertIn("fs: device '%s' refused" % device, run.out, run)
            self.assertIn("fs: shell on mem refused", run.out, run)
            self.assertIn("fs: dialog on mem refused", run.out, run)
            save_folder = os.path.dirname(saves[0])
            self.assertEqual(sorted(os.listdir(save_folder)), ["slot1.sav"], run)
            folders = glob.glob(os.path.join(users, "*", "AppData", "Roaming", "Tallow", "*", "logs"))
            self.assertEqual(len(folders), 1, run)
            logs = [os.path.join(folders[0], name) for name in os.listdir(folders[0]) if name.endswith(".log")]
            self.assertEqual(len(logs), 1, run)
            with open(logs[0], errors="replace") as f:
                log = f.read()
            self.assertTrue(log.startswith("Tallow ZT (API 15.66.06 + core 2342, built "), log[:200])
            self.assertIn("fs: saved", log)
            # Each refusal says why in the log.
            self.assertIn("cannot read '", log)
            self.assertIn("cannot create files beside '", log)
            for device in ("user://nul", "user://CON.txt", "user://aux.log", "user://com1", "user://Lpt9.dat"):
                self.assertIn("path '%s' is invalid" % device, log)
            self.assertIn("File System OpenPath: path 'mem://notepad.exe' has no folder on the disk.", log)
            self.assertIn("File System ShowNativeFileSelectDialog: path 'mem://' has no folder on the disk.", log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
