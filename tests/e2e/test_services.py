"""Online services under Wine: store modules written in C against the module
header, which modules serve which kind, refused modules, every table slot
reaching its module slot, and local leaderboards that keep every high score,
also when zenta.exe is killed while saving."""
import glob
import os
import random
import shutil
import time
import unittest

from harness import Session, exe, write_prog_xml

ZENTA = exe("bin", "zenta.exe")
PROGRAM = exe("tests", "e2e", "fixtures", "services", "prog.dll")
USER_DIR = "ServicesFixture"
VERBOSE = {"developer_mode": "1", "logging_verbose_level": "INFO"}
CATEGORIES = ('<?xml version="1.0"?><root><array id="CATEGORIES">'
              '<node id="high"/><node id="level_a"/></array></root>')


def module(folder, name="module-steam.dll"):
    return exe("tests", "e2e", "fixtures", "modules", folder, name)


def unscramble(data):
    """The protected save file's text (the engine's own scrambling)."""
    key = b"MAPLE_GROVE_9"
    assert data[:14] == key + b"\0", data[:20]
    length = int.from_bytes(data[14:18], "little")
    stored = data[22:22 + length]
    return bytes((b + key[i % 13] + i) & 0xFF for i, b in enumerate(stored)).decode("utf-8", "replace")


class Services(unittest.TestCase):
    def app(self, s, modules=(), developer=VERBOSE, data_folder=False, package=None):
        """zenta.exe with the services program; `modules` are (path, file name)
        pairs copied into the resource folder (`zenta_Data` when asked). With
        `package` the categories are also in that package folder, found
        through its search path from start-up on, as services start before
        the program's Init."""
        folder = os.path.join(s.work, "app")
        os.makedirs(folder)
        shutil.copy(ZENTA, folder)
        shutil.copy(PROGRAM, folder)
        resources = os.path.join(folder, "zenta_Data") if data_folder else folder
        os.makedirs(os.path.join(resources, "leaderboards"), exist_ok=True)
        application = {"user_dir_name": USER_DIR, "fps_limit": "120"}
        if package:
            application["packages"] = package
            os.makedirs(os.path.join(resources, package, "leaderboards"))
        write_prog_xml(resources, application=application, developer=developer)
        for place in [resources] + ([os.path.join(resources, package)] if package else []):
            with open(os.path.join(place, "leaderboards", "leaderboards.xml"), "w") as f:
                f.write(CATEGORIES)
        for path, name in modules:
            shutil.copy(path, os.path.join(resources, name))
        return os.path.join(folder, "zenta.exe")

    def user_files(self, s):
        return glob.glob(os.path.join(s.prefix, "drive_c", "users", "*", "AppData", "Roaming", "*", USER_DIR))

    def clear_user_files(self, s):
        for folder in self.user_files(s):
            shutil.rmtree(folder, ignore_errors=True)

    @staticmethod
    def count_lines(path):
        if not os.path.exists(path):
            return 0
        with open(path) as f:
            return len(f.read().split())

    def run_app(self, s, zenta, features, env=None, timeout=90):
        return s.run(zenta, "--features", "NO_POPUPS,DISABLE_VSYNC," + features, env=env, timeout=timeout)

    def test_resolution_follows_features_and_registration_order(self):
        stores = [(module("galaxy", "module-galaxy.dll"), "module-galaxy.dll"),
                  (module("kartridge", "module-kartridge.dll"), "module-kartridge.dll"),
                  (module("steam"), "module-steam.dll")]
        cases = [
            ("LEADERBOARDS,GALAXY,KARTRIDGE,STEAM", "Steam", "Steam"),
            ("LEADERBOARDS,GALAXY,KARTRIDGE", "Kartridge", "Kartridge"),
            ("LEADERBOARDS,STEAM,SIMULATED_LEADERBOARDS", "Simulation", "Steam"),
            ("STEAM,SIMULATED_LEADERBOARDS,LOCAL_LEADERBOARDS", None, "Steam"),
            ("LEADERBOARDS,LOCAL_LEADERBOARDS,SIMULATED_CLOUD", "Local Fallbacks", "Simulation"),
        ]
        with Session("services_resolution") as s:
            zenta = self.app(s, stores)
            for features, leaderboards, cloud in cases:
                with self.subTest(features=features):
                    run = self.run_app(s, zenta, features)
                    self.assertEqual(run.code, 0, run)
                    if leaderboards:
                        self.assertIn(f"Using Leaderboards implementation from module '{leaderboards}'", run.out, run)
                    else:
                        self.assertNotIn("Using Leaderboards implementation", run.out, run)
                    self.assertIn(f"Using Cloud implementation from module '{cloud}'", run.out, run)
            # Registered in loading order, asked (and initialised) last registered first.
            run = self.run_app(s, zenta, cases[0][0])
            registered = [line.split("'")[1] for line in run.out.splitlines() if "Registering extension module" in line]
            self.assertEqual(registered, ["Local Fallbacks", "Galaxy", "Kartridge", "Steam", "Simulation"], run)
            asked = [line.split("'")[1] for line in run.out.splitlines() if "Initializing extension module" in line]
            self.assertEqual(asked, ["Simulation", "Steam", "Kartridge", "Galaxy", "Local Fallbacks"], run)

    def test_refused_and_accepted_modules(self):
        text_file = os.path.join(exe("tests", "e2e"), "services-not-a-library.dll")
        with open(text_file, "w") as f:
            f.write("not a library\n")
        cases = [
            (module("interface3"), "Extension module 'module-steam.dll' interface version mismatch. (3 instead of 2)",
             False),
            (module("v15_67_0"), "Extension module 'module-steam.dll' uses incompatible ZENTA interface (15.67.0 "
             "instead of 15.66.6), and must be rebuilt.", False),
            (module("v15_66_9"), None, True),
            (module("no_export"), "Failed to get interface 'ZT_GetExtensionModuleInterface' of module "
             "'module-steam.dll'.", False),
            (module("null_interface"), "Failed to get interface 'ZT_GetExtensionModuleInterface' of module "
             "'module-steam.dll'.", False),
            (text_file, "Failed to load module 'module-steam.dll'.", False),
            (module("init_fails"), "Failed to initialize extension 'Steam'", True),  # still resolvable
        ]
        for index, (path, report, resolved) in enumerate(cases):
            with self.subTest(module=path), Session(f"services_refusal_{index}") as s:
                run = self.run_app(s, self.app(s, [(path, "module-steam.dll")]), "LEADERBOARDS,STEAM")
                self.assertEqual(run.code, 0, run)
                if report:
                    self.assertIn(report, run.out, run)
                self.assertEqual("Using Leaderboards implementation from module 'Steam'" in run.out, resolved, run)

    def test_module_with_its_own_library_in_the_data_folder(self):
        with Session("services_helper") as s:
            zenta = self.app(s, [(module("needs_helper"), "module-steam.dll"),
                                 (exe("tests", "e2e", "fixtures", "modules", "helper", "module_helper.dll"),
                                  "module_helper.dll")], data_folder=True)
            run = self.run_app(s, zenta, "LEADERBOARDS,STEAM")
            self.assertEqual(run.code, 0, run)
            self.assertIn("Using Leaderboards implementation from module 'Steam'", run.out, run)
            self.assertNotIn("Failed to", run.out, run)

    def test_every_slot_reaches_the_module(self):
        with Session("services_forwarding") as s:
            zenta = self.app(s, [(module("steam"), "module-steam.dll")])
            run = self.run_app(s, zenta, "LEADERBOARDS,ACHIEVEMENTS,STEAM", env={"SERVICES_CALL_ALL": "1"})
            self.assertEqual(run.code, 0, run)
            calls = [line.split("module 'Steam': ", 1)[1].strip() for line in run.out.splitlines()
                     if "module 'Steam': " in line]
            body = [c for c in calls if not c.startswith(("module", "service"))]
            self.assertEqual(body, [
                "leaderboards 7 1 4242 188 level_a 9", "leaderboards 8 3 4 1 level_b", "leaderboards 9 2 5 level_c",
                "leaderboards 15", "leaderboards 16 3 level_d", "leaderboards 10 1", "leaderboards 14 2",
                "leaderboards 14 3", "leaderboards 13 3", "leaderboards 11", "leaderboards 12 alias", "leaderboards 17",
                "achievement 7 1 ach_a", "achievement 8 2 ach_b 55", "achievement 9", "achievement 10 3",
                "achievement 11 4", "achievement 12 5 ach_c", "cloud 7 slot bytes 5", "cloud 8 slot2 8",
                "cloud 9 slot3", "notification 7", "notification 8", "notification 9 t x a 17", "social 7",
                "social 8", "social 11", "social 10", "social 12 hello", "statistic 7 kills -8", "ugc 7 6", "ugc 8",
                "ugc 9", "ugc 10 7", "ugc 11 u1", "ugc 12 u2", "ugc 13 u3", "ugc 14 folder title"], run.out)
            self.assertIn("services: results 71 1 0 115 116 last-id 0 113 111 112 117", run.out, run)
            self.assertIn("services: progress 312", run.out, run)
            self.assertIn("services: cloud 108", run.out, run)

    def test_local_scores_come_back_protected(self):
        with Session("services_local") as s:
            self.clear_user_files(s)
            zenta = self.app(s, developer={})
            run = self.run_app(s, zenta, "LEADERBOARDS,LOCAL_LEADERBOARDS",
                               env={"SERVICES_SUBMIT": "0", "SERVICES_FRAMES": "150"})
            self.assertEqual(run.code, 0, run)
            files = [os.path.join(f, "leaderboards-db.xml") for f in self.user_files(s)]
            self.assertEqual(len(files), 1, files)
            with open(files[0], "rb") as f:
                text = unscramble(f.read())
            self.assertEqual(text.count("<node"), 100, text)
            self.assertIn('points="150"', text)
            self.assertNotIn('points="50"', text)
            again = self.run_app(s, zenta, "LEADERBOARDS,LOCAL_LEADERBOARDS", env={"SERVICES_REQUEST": "10"})
            self.assertEqual(again.code, 0, again)
            self.assertIn("services: scores first=1 count=10 total=100", again.out, again)
            self.assertIn("services: score 1 150 150", again.out, again)

    def test_simulated_answers_come_after_the_latency(self):
        # One submit far above every fake score, then 5 scores around it: rank 1
        # is ours, answered after the call returned (with no latency at the
        # next event delivery) and never before the latency.
        env = {"SERVICES_SUBMIT": "2000000000", "SERVICES_AROUND": "5", "SERVICES_FRAMES": "600"}
        with Session("services_simulated") as s:
            for latency, min_ms, frames in [(0, 0, (0, 1)), (300, 300, None)]:
                with self.subTest(latency=latency):
                    developer = dict(VERBOSE, simulated_latency_ms=str(latency))
                    shutil.rmtree(os.path.join(s.work, "app"), ignore_errors=True)
                    zenta = self.app(s, developer=developer, package="data")
                    run = self.run_app(s, zenta, "LEADERBOARDS,SIMULATED_LEADERBOARDS", env=env)
                    self.assertEqual(run.code, 0, run)
                    self.assertIn("services: 2 categories", run.out, run)
                    self.assertIn("services: submit 2000000001 answered 1", run.out, run)
                    self.assertIn("services: around requested 1", run.out, run)
                    self.assertNotIn("services: answered inside the call", run.out, run)
                    self.assertIn("services: scores first=1 count=5", run.out, run)
                    self.assertIn("services: score 1 2000000001 1 Local Player 0", run.out, run)
                    answered = [line.split("services: answered after ")[1] for line in run.out.splitlines()
                                if "services: answered after " in line]
                    self.assertEqual(len(answered), 1, run)
                    ms, count = int(answered[0].split()[0]), int(answered[0].split()[2])
                    self.assertGreaterEqual(ms, min_ms - 1, run)  # rounded to whole milliseconds
                    if frames:
                        self.assertIn(count, frames, run)

    def test_simulated_services_offline(self):
        with Session("services_offline") as s:
            self.clear_user_files(s)
            run = self.run_app(s, self.app(s, package="data"), "LEADERBOARDS,SIMULATED_LEADERBOARDS,SIMULATED_CLOUD,"
                               "SIMULATED_SERVICES_OFFLINE",
                               env={"SERVICES_SUBMIT": "5", "SERVICES_AROUND": "3", "SERVICES_FRAMES": "600",
                                    "SERVICES_CLOUD_STORE": "slot,text", "SERVICES_CLOUD_LOAD": "slot"})
            self.assertEqual(run.code, 0, run)
            for line in ["services: cloud store 0", "services: cloud load -1", "services: submit 6 answered 0",
                         "services: error Simulated service is offline."]:
                self.assertIn(line, run.out, run)
            self.assertNotIn("services: scores", run.out, run)
            self.assertEqual([f for f in self.user_files(s) if os.path.exists(os.path.join(f, "simulated.cloud"))], [])

    def test_simulated_cloud_round_trip(self):
        with Session("services_cloud") as s:
            self.clear_user_files(s)
            zenta = self.app(s)
            run = self.run_app(s, zenta, "SIMULATED_CLOUD",
                               env={"SERVICES_CLOUD_STORE": "slot,hello cloud", "SERVICES_CLOUD_LOAD": "slot"})
            self.assertEqual(run.code, 0, run)
            self.assertIn("services: cloud store 1", run.out, run)
            self.assertIn("services: cloud load 11 hello cloud", run.out, run)
            folders = self.user_files(s)
            self.assertEqual(len(folders), 1, folders)
            path = os.path.join(folders[0], "simulated.cloud")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"SIMULATED_CLOUD\0" + (1).to_bytes(4, "little") + b"slot\0"
                                 + (11).to_bytes(4, "little") + b"hello cloud")
            again = self.run_app(s, zenta, "SIMULATED_CLOUD", env={"SERVICES_CLOUD_LOAD": "slot"})
            self.assertIn("services: cloud load 11 hello cloud", again.out, again)
            # Not ours: ignored, set aside unchanged, and not saved over.
            foreign = b"NOT_A_CLOUD_FILE" + bytes(range(40))
            with open(path, "wb") as f:
                f.write(foreign)
            wrong = self.run_app(s, zenta, "SIMULATED_CLOUD", env={"SERVICES_CLOUD_LOAD": "slot"})
            self.assertEqual(wrong.code, 0, wrong)
            self.assertIn("services: cloud load -1", wrong.out, wrong)
            self.assertIn("it is not a simulated cloud file", wrong.out, wrong)
            with open(path + ".damaged-1", "rb") as f:
                self.assertEqual(f.read(), foreign)

    def test_killed_while_saving_keeps_every_submitted_score(self):
        rng = random.Random(18)
        with Session("services_kill") as s:
            self.clear_user_files(s)
            zenta = self.app(s)  # developer mode: a damaged file would be reported
            submitted_file = os.path.join(s.work, "submitted.txt")
            saved_unlogged = set()
            for attempt in range(10):
                before = self.count_lines(submitted_file)
                proc = s.start(zenta, "--features", "NO_POPUPS,DISABLE_VSYNC,LEADERBOARDS,LOCAL_LEADERBOARDS",
                               env={"SERVICES_SUBMIT": str(1000 * (attempt + 1)), "SERVICES_FRAMES": "0"})
                # Killed at a random moment once it submits.
                deadline = time.time() + 60
                while time.time() < deadline and proc.poll() is None and self.count_lines(submitted_file) <= before:
                    time.sleep(0.05)
                time.sleep(rng.uniform(0.0, 1.5))
                proc.kill()
                proc.communicate()
                check = self.run_app(s, zenta, "LEADERBOARDS,LOCAL_LEADERBOARDS", env={"SERVICES_REQUEST": "100"})
                self.assertEqual(check.code, 0, check)
                self.assertNotIn("could not be read", check.out, check)
                returned = [int(line.split("services: score ")[1].split()[1]) for line in check.out.splitlines()
                            if "services: score " in line]
                logged = set()
                if os.path.exists(submitted_file):
                    with open(submitted_file) as f:
                        logged = {int(v) for v in f.read().split()}
                self.assertGreater(len(logged), before, attempt)
                # Every logged score good enough for the list is in it; each kill
                # may add one score saved but not yet logged.
                extra = set(returned) - logged - saved_unlogged
                self.assertLessEqual(len(extra), 1, (attempt, returned))
                saved_unlogged |= extra
                floor = min(returned) if len(returned) == 100 else -1
                missing = [v for v in logged if v >= floor and v not in returned]
                self.assertEqual(missing, [], (attempt, sorted(logged)[-5:], returned[:5]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
