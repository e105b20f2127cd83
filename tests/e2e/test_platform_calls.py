"""Platform calls as a program makes them under Wine: URLs and mail reach
the handler the prefix registers for their scheme, the region and user name
come from the locale and the account, path conversions round trip, the user
folder moves, the value dialogs answer what is typed, and removed calls say
so."""
import getpass
import os
import re
import struct
import wave
import shutil
import subprocess
import time
import unittest

from harness import Session, exe, exit_code, write_prog_xml

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "platform", "prog.dll")
CATCHER = exe("tests", "e2e", "url_catcher.exe")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class CallsApp:
    """zenta.exe with the platform fixture making `calls`, a list of
    (name, argument) pairs; argument None is a null argument."""

    def __init__(self, session, name, calls, env=None, developer=None):
        self.s = session
        self.folder = os.path.join(session.work, name)
        os.makedirs(self.folder, exist_ok=True)
        shutil.copy(ZENTA, self.folder)
        shutil.copy(FIXTURE, os.path.join(self.folder, "prog.dll"))
        write_prog_xml(self.folder, application={"fps_limit": "60"},
                       developer=developer or {"developer_mode": "0", "force_windowed": "1",
                                                  "logging_verbose_level": "INFO"})
        self.out = os.path.join(session.work, name + "-fixture.txt")
        calls_file = os.path.join(session.work, name + "-calls.txt")
        with open(calls_file, "w") as f:
            for call, argument in calls:
                f.write("%s\t%s\n" % (call, "-" if argument is None else argument.encode("utf-8").hex()))
        full_env = dict(session.env, FIXTURE_MODE="calls", FIXTURE_OUT=windows_path(self.out),
                        FIXTURE_CALLS=windows_path(calls_file))
        full_env.update(env or {})
        self.proc = session.start(os.path.join(self.folder, "zenta.exe"), "--features", "NO_POPUPS,DISABLE_VSYNC",
                                  env=full_env)

    def lines(self):
        try:
            with open(self.out, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def answers(self):
        result = {}
        for line in self.lines():
            key, sep, value = line.partition("=")
            if sep and key.isdigit():
                result[int(key)] = None if value == "(null)" else bytes.fromhex(value).decode("utf-8")
        return result

    def wait_line(self, text, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline and self.proc.poll() is None:
            if text in self.lines():
                return True
            time.sleep(0.1)
        return text in self.lines()

    def finish(self):
        return self.s.finish(self.proc, 90)

    def log(self):
        """Every log file of the run, oldest first: a moved user folder takes
        the log's later lines with it."""
        logs = []
        for folder in (os.path.join(self.s.prefix, "drive_c", "users"), self.s.work):
            for root, _, files in os.walk(folder):
                logs += [os.path.join(root, f) for f in files if f.startswith("zenta-") and f.endswith(".log")]
        text = ""
        for path in sorted(set(logs), key=os.path.getmtime):
            if os.path.getmtime(path) < self.proc.started - 1:
                continue  # an earlier run's
            with open(path, encoding="utf-8", errors="replace") as f:
                text += f.read()
        return text


class PrivatePrefix(Session):
    """A session whose Wine prefix is its own: the test registers URL
    handlers the other tests must not see."""

    def __init__(self, name, **env):
        super().__init__(name)
        for ending in ("-k", "-w"):
            subprocess.run(["wineserver", ending], env=self.env, timeout=30, capture_output=True)
        self.prefix = os.path.join(self.work, "prefix")
        self.env = dict(self.env, WINEPREFIX=self.prefix, **env)
        subprocess.run(["wineboot", "-i"], env=self.env, timeout=180, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)

    def register_handler(self, scheme, program):
        command = '"%s" "%%1"' % windows_path(program)
        for key, value in (("HKCR\\%s" % scheme, ["/v", "URL Protocol", "/d", ""]),
                           ("HKCR\\%s\\shell\\open\\command" % scheme, ["/ve", "/d", command])):
            done = subprocess.run(["wine", "reg", "add", key, *value, "/f"], env=self.env, timeout=60,
                                  capture_output=True, text=True)
            assert done.returncode == 0, done.stderr


def write_wav(path, level, frames=100):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(struct.pack("<h", level) * frames)


class PlatformCalls(unittest.TestCase):
    def test_shell_region_user_desktop_and_paths(self):
        with PrivatePrefix("platform_calls", LC_ALL="de_DE.UTF-8") as s:
            catcher = os.path.join(s.work, "url_catcher.exe")
            shutil.copy(CATCHER, catcher)
            s.register_handler("ztest", catcher)
            s.register_handler("mailto", catcher)
            caught = os.path.join(s.work, "caught.txt")
            url = "ztest://x/a b?q=\"1\"&r='2'&s=\u00e9\u65e5"
            moved = os.path.join(s.work, "moved user")
            os.makedirs(moved)
            calls = [
                ("OpenURL", url),
                ("ComposeMail", "a@b.de;Q&A? 100%;line 1\nline 2"),
                ("GetRegion", None),
                ("GetUserName", None),
                ("PlatformInfo", "DesktopWidth"),
                ("PlatformInfo", "DesktopHeight"),
                ("ConvertStaticPathToNativeOSPath", "res://prog.xml"),  # 6
                ("ConvertStaticPathToNativeOSPath", "res://../prog.xml"),
                ("GetNativeOSPath", ""),
                ("ConvertNativeOSPathToStaticPath", windows_path(os.path.join(s.work, "app", "prog.xml"))),
                ("ConvertNativeOSPathToStaticPath", "C:\\nowhere\\at\\all"),
                ("SwitchUserDataPath", windows_path(os.path.join(s.work, "no such folder"))),  # 11
                ("SwitchUserDataPath", windows_path(moved)),
                ("!write", "user://switched.txt"),
                ("SetUGCBasePath", "Q:\\missing"),
                ("OpenFileDialog", None),  # 15
                ("PairGamepad", None),
                ("UI", "BeginKeyboardInput"),
                ("PlatformInfo", "DeviceModel"),
                ("Renderer", "MaximumTextureSize"),  # 19
                ("Renderer", "EyeMode"),
                ("Renderer", "SupportedResolutions"),
                ("SetOverlayZoom", "nan"),  # 22
                ("SetOverlayZoom", "2.5"),
                ("SetOverlayZoom", "0"),
                ("GetOverlayZoom", None),
            ]
            app = CallsApp(s, "app", calls, env={"CATCHER_OUT": windows_path(caught)})
            run = app.finish()
            self.assertEqual(exit_code(run.code), 0, run)
            a = app.answers()
            self.assertEqual(a[0], "YES")
            self.assertEqual(a[1], "YES")
            got = []
            deadline = time.time() + 20
            while time.time() < deadline and len(got) < 2:
                time.sleep(0.2)
                if os.path.exists(caught):
                    with open(caught, encoding="utf-8") as f:
                        got = f.read().splitlines()
            mail = "mailto:a%40b.de?subject=Q%26A%3F%20100%25&body=line%201%0Aline%202"
            self.assertCountEqual(got, [url, mail])
            log = app.log()
            self.assertIn("ShellExecute open '%s' returned 21" % url, log)
            self.assertIn("ShellExecute open '%s' returned 21" % mail, log)

            self.assertEqual(a[2], "DE")
            self.assertEqual(a[3], getpass.getuser())
            self.assertEqual((a[4], a[5]), ("1280", "720"))
            native = windows_path(os.path.join(s.work, "app", "prog.xml"))
            self.assertEqual(a[6].lower(), native.lower())
            self.assertEqual((a[7], a[8]), (None, None))
            self.assertEqual(a[9], "res://prog.xml")
            self.assertIsNone(a[10])
            self.assertIsNone(a[11])
            self.assertEqual(a[12], "YES")
            self.assertEqual(a[13], "YES")
            with open(os.path.join(moved, "switched.txt")) as f:
                self.assertEqual(f.read(), "written")
            self.assertTrue(os.path.isdir(os.path.join(moved, "cache")))
            self.assertTrue(os.listdir(os.path.join(moved, "logs")))  # the log follows the user folder
            self.assertIsNone(a[14])
            self.assertIn("SetUGCBasePath: the new path is invalid.", log)
            self.assertIn("Extension 'OpenFileDialog' has been removed. Use "
                          "zt_file_system_api_t::ShowNativeFileSelectDialog() instead.", log)
            self.assertIn("Extension 'PairGamepad' has been removed.", log)
            self.assertIn("Unimplemented.", log)
            self.assertEqual(a[18], "PC")  # Wine's registry holds no firmware product name here
            self.assertGreaterEqual(int(a[19]), 2048)
            self.assertEqual(a[20], "Mono")
            self.assertIn("1280", a[21])
            self.assertEqual([a[22], a[23], a[24], a[25]], [None, "YES", None, "2.5"])

    def test_value_dialogs(self):
        with Session("platform_dialogs") as s:
            long_text = "x" * 70000
            calls = [("EditValue", "start"), ("SelectValue", "alpha\nbeta\ngamma"), ("EditValueMultiline", "keep\tme"),
                     ("EditCode", long_text), ("SelectValue", "")]
            app = CallsApp(s, "app", calls)
            keys = [["End", "type:+more", "Return"], ["Down", "Return"], ["Escape"], ["Tab", "Return"]]
            for number, steps in enumerate(keys):
                self.assertTrue(app.wait_line("calling %d" % number), app.lines())
                window = s.wait_window("Edit value")
                self.assertIsNotNone(window, "dialog %d did not open" % number)
                time.sleep(0.5)
                for step in steps:
                    if step.startswith("type:"):
                        s.xdotool("type", "--delay", "30", step[5:])
                    else:
                        s.xdotool("key", step)
                    time.sleep(0.3)
            run = app.finish()
            self.assertEqual(exit_code(run.code), 0, run)
            a = app.answers()
            self.assertEqual(a[0], "start+more")
            self.assertEqual(a[1], "beta")
            self.assertIsNone(a[2])
            self.assertEqual(a[3], long_text)  # nothing cut
            self.assertIsNone(a[4])  # an empty list opens no dialog

    def test_hot_reload_and_resource_listing(self):
        with Session("platform_reload") as s:
            folder = os.path.join(s.work, "app")
            sfx = os.path.join(folder, "sfx")
            for name, level in (("hit", 1000), ("same", 2000), ("gone", 3000)):
                write_wav(os.path.join(sfx, name + ".wav"), level)
            for i in range(2000):
                write_wav(os.path.join(folder, "many", "m%d.wav" % i), 0, frames=8)
            flag = os.path.join(s.work, "edited.flag")
            calls = [("!sound", "res://sfx/hit"), ("!sound", "res://sfx/same"), ("!sound", "res://sfx/gone"),
                     ("!wait", windows_path(flag)), ("Cache", "ReloadResources"), ("ListResourceUsage", None),
                     ("!sound", "res://many/m*2000"), ("Cache", "ReloadResources")]
            app = CallsApp(s, "app", calls, developer={"developer_mode": "1", "force_windowed": "1",
                                                       "logging_verbose_level": "INFO"})
            self.assertTrue(app.wait_line("calling 3", timeout=60), app.lines())
            # The same size with other samples: only the time tells the edit.
            hit = os.path.join(sfx, "hit.wav")
            size = os.path.getsize(hit)
            write_wav(hit, -1000)
            self.assertEqual(os.path.getsize(hit), size)
            later = time.time() + 10
            os.utime(hit, (later, later))
            os.remove(os.path.join(sfx, "gone.wav"))
            open(flag, "w").close()
            run = app.finish()
            self.assertEqual(exit_code(run.code), 0, run)
            self.assertEqual(app.answers()[3], "YES")
            log = app.log()
            self.assertIn("Reloading sound 'res://sfx/hit'...", log)
            self.assertNotIn("Reloading sound 'res://sfx/same'", log)
            self.assertRegex(log, r"Not reloading sound 'res://sfx/gone': its file '[^']*gone.wav' is gone\.")
            self.assertRegex(log, r"Reloading 1 changed sound in \d+ msecs\.")
            for line in ("Listing Resource Usage.", "Sound #000 'res://sfx/hit' refc=1 sysmem=0.2KB",
                         "Sound #001 'res://sfx/same' refc=1 sysmem=0.2KB",
                         "Total 0.0MB allocated for bitmaps in (system+gpu) memory.",
                         "Bitmap #000 16x16 'WHITE_TEXTURE' refc=1 sysmem=1.0KB gpumem=1.0KB texture=16x16",
                         "Total 2.6KB allocated for all resources.", "TOP4 Memory Hogs",
                         "#000 GFX 0.0MB 16x16 WHITE_TEXTURE", "#000 SND 0.0MB res://sfx/hit"):
                self.assertIn(line, log)
            # Checking unchanged files: what a reload costs with a full table.
            checked = re.findall(r"Reloading 0 changed sound in (\d+) msecs\.", log)
            self.assertEqual(len(checked), 1, log[-2000:])
            print("\n2003 unchanged sounds checked in %s ms" % checked[0])


if __name__ == "__main__":
    unittest.main()
