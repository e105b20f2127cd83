"""System information, cursors and the clipboard as a program sees them,
checked against what the Linux machine under Wine really has."""
import glob
import os
import re
import shutil
import subprocess
import time
import unittest

from harness import Session, exe, exit_code, write_prog_xml

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "platform", "prog.dll")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class PlatformApp:
    def __init__(self, session, name, mode, env=None, features="NO_POPUPS,DISABLE_VSYNC", variants=None,
                 command=None):
        self.s = session
        self.folder = os.path.join(session.work, name)
        os.makedirs(self.folder)
        shutil.copy(ZENTA, self.folder)
        shutil.copy(FIXTURE, os.path.join(self.folder, "prog.dll"))
        write_prog_xml(self.folder, application={"fps_limit": "60"}, variants=variants,
                       developer={"developer_mode": "0", "force_windowed": "1"})
        self.out = os.path.join(session.work, name + "-fixture.txt")
        full_env = dict(session.env, FIXTURE_MODE=mode, FIXTURE_OUT=windows_path(self.out))
        full_env.update(env or {})
        args = [os.path.join(self.folder, "zenta.exe"), "--features", features]
        if command:
            self.proc = subprocess.Popen(command + ["wine", *args], env=full_env, cwd=session.work,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
            self.proc.started = time.time()
            session.processes.append(self.proc)
        else:
            self.proc = session.start(*args, env=full_env)

    def lines(self):
        try:
            with open(self.out, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def values(self):
        """key=hex lines as decoded texts."""
        result = {}
        for line in self.lines():
            key, sep, value = line.partition("=")
            if sep and key != "platform":
                result[key] = None if value == "(null)" else bytes.fromhex(value).decode("utf-8")
        return result

    def wait_line(self, text, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline and self.proc.poll() is None:
            if text in self.lines():
                return True
            time.sleep(0.1)
        return text in self.lines()

    def finish(self, timeout=60):
        return self.s.finish(self.proc, timeout)


def processor_brand(session):
    """The processor's own brand string. /proc/cpuinfo's model name is the
    same on bare metal, but a virtual machine's kernel may rename it; the
    brand Wine read with cpuid for its registry is what the processor says."""
    with open("/proc/cpuinfo") as f:
        linux = re.search(r"^model name\s*:\s*(.*)$", f.read(), re.M).group(1).strip()
    query = subprocess.run(["wine", "reg", "query", r"HKLM\Hardware\Description\System\CentralProcessor\0", "/v",
                            "ProcessorNameString"], env=session.env, capture_output=True, text=True, timeout=60)
    found = re.search(r"ProcessorNameString\s+REG_SZ\s+(.*?)\s*$", query.stdout, re.M)
    return found.group(1).strip() if found else linux


def linux_memory():
    with open("/proc/meminfo") as f:
        return int(re.search(r"^MemTotal:\s*(\d+) kB", f.read(), re.M).group(1)) * 1024


def linux_macs():
    macs = set()
    for path in glob.glob("/sys/class/net/*/address"):
        with open(path) as f:
            macs.add(f.read().strip().replace(":", ""))
    return macs


class SystemInformation(unittest.TestCase):
    def test_information_matches_the_machine(self):
        with Session("system_info") as s:
            ver = subprocess.run(["wine", "cmd", "/c", "ver"], env=s.env, capture_output=True, text=True, timeout=60)
            version = re.search(r"(\d+)\.(\d+)\.(\d+)", ver.stdout)
            self.assertIsNotNone(version, ver.stdout)
            app = PlatformApp(s, "info", "info",
                              variants={"WINDOWS": {"chosen": "plain"}, "WINDOWS/LARGE": {"chosen": "large"}})
            run = app.finish()
            self.assertEqual(exit_code(run.code), 0, run)
            v = app.values()
            cpu, memory = processor_brand(s), linux_memory()
            gigabytes = -(-memory // (1 << 30))
            os_text = "Windows %s.%s.%s" % version.groups()
            self.assertEqual(v["PlatformInfo.CPUDesc"], cpu)
            self.assertEqual(v["PlatformInfo.OS"], os_text)
            # The renderer's device name replaces the display adapter's once graphics are up.
            gpu = v["PlatformInfo.GPUDesc"]
            self.assertIn("llvmpipe", gpu)
            self.assertEqual((v["PlatformInfo.DesktopWidth"], v["PlatformInfo.DesktopHeight"]), ("1280", "720"))
            self.assertEqual(v["PlatformInfo.ScreenSizeId"], "LARGE")
            self.assertEqual(v["variant"], "large")
            self.assertIn("platform=WINDOWS 2 1280 720", app.lines())
            text = f"CPU: {cpu}\nGPU: {gpu}\nMemory: {gigabytes} GB\nOS: {os_text}"
            self.assertEqual(v["SystemInfo"], text)
            self.assertEqual(v["GetSystemInfoText"], text)
            unique = re.fullmatch(r"([0-9a-f]{2})([0-9a-f]{12})\n", v["PlatformInfo.UniqueId"])
            self.assertIsNotNone(unique, repr(v["PlatformInfo.UniqueId"]))
            self.assertIn(unique.group(2), linux_macs())
            # The log's platform lines, with the exact byte count.
            logged = re.search(r"  Memory: (\d+) GB \((\d+) bytes\)", run.out)
            self.assertIsNotNone(logged, run.out)
            self.assertEqual(int(logged.group(1)), gigabytes)
            self.assertLessEqual(abs(int(logged.group(2)) - memory), 1 << 20)
            for line in ("Platform info:", f"  CPU: {cpu}", "  GPU: Wine Adapter", f"  OS: {os_text}"):
                self.assertIn(line, run.out)

            # Without a network adapter NetBIOS finds nothing: the identifier
            # is made from the time. The prefix's wineserver must not be the
            # one that still sees the machine's network.
            subprocess.run(["wineserver", "-k"], env=s.env, timeout=30)
            subprocess.run(["wineserver", "-w"], env=s.env, timeout=30)
            app = PlatformApp(s, "offline", "info", command=["unshare", "-n"])
            run = app.finish()
            self.assertEqual(exit_code(run.code), 0, run)
            self.assertRegex(app.values()["PlatformInfo.UniqueId"], r"^TIME[0-9a-f]+x[0-9a-f]+$")
            subprocess.run(["wineserver", "-k"], env=s.env, timeout=30)


CURSORS = [("ARROW", "ARROW shown"), ("FINGER_POINT", "HAND shown"), ("IBEAM", "IBEAM shown"),
           ("WAIT", "WAIT shown"), ("CROSS", "CROSS shown"), ("UPARROW", "UPARROW shown"),
           ("SIZE_DIAGONAL_DOWN", "SIZENWSE shown"), ("SIZE_DIAGONAL_UP", "SIZENESW shown"),
           ("SIZE_HORIZONTAL", "SIZEWE shown"), ("SIZE_VERTICAL", "SIZENS shown"), ("SIZE_ALL", "SIZEALL shown"),
           ("NO", "NO shown"), ("HELP", "HELP shown"), ("NULL", "hidden"), ("(null)", "hidden"),
           ("BANANA", "ARROW shown"), ("NULL", "hidden"), ("NULL", "hidden"), ("IBEAM", "IBEAM shown"),
           ("thread CROSS", "CROSS shown")]


class Cursors(unittest.TestCase):
    def cursor_lines(self, app):
        found = []
        for line in app.lines():
            match = re.fullmatch(r"cursor (.*) -> (\w+) (shown|hidden)", line)
            if match:
                state = "hidden" if match.group(3) == "hidden" else f"{match.group(2)} shown"
                found.append((match.group(1), state))
        return found

    def test_names_hiding_and_the_hide_feature(self):
        with Session("cursors") as s:
            app = PlatformApp(s, "names", "cursors")
            run = app.finish()
            self.assertEqual(exit_code(run.code), 0, run)
            self.assertEqual(self.cursor_lines(app), CURSORS)

            app = PlatformApp(s, "hidden", "cursors", features="NO_POPUPS,DISABLE_VSYNC,HIDE_CURSOR")
            run = app.finish()
            self.assertEqual(exit_code(run.code), 0, run)
            self.assertEqual(self.cursor_lines(app), [(name, "hidden") for name, _ in CURSORS])


class Clipboard(unittest.TestCase):
    # No line breaks: the system turns CR LF into LF on the way out and back.
    TEXT = "Grüße 日本 \t🎮 zweite Zeile"

    def xclip_serving(self, s, data, target=None):
        args = ["xclip", "-selection", "clipboard", "-i", "-quiet"] + (["-t", target] if target else [])
        proc = subprocess.Popen(args, env=s.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        s.processes.append(proc)
        proc.stdin.write(data)
        proc.stdin.close()
        time.sleep(0.5)
        return proc

    def test_text_both_ways_and_non_text(self):
        with Session("clipboard") as s:
            app = PlatformApp(s, "set", "set_text", env={"FIXTURE_TEXT": self.TEXT, "FIXTURE_SECONDS": "20"})
            self.assertTrue(app.wait_line("set"), app.lines())
            got = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=s.env, capture_output=True,
                                 timeout=20)
            self.assertEqual(got.stdout.decode("utf-8"), self.TEXT)
            app.proc.kill()
            app.finish()

            for name, data, target, expected in (
                    ("get", self.TEXT.encode("utf-8"), None, self.TEXT),
                    # A large text arrives whole.
                    ("large", ("0123456789abcdef" * 65536 * 2).encode(), None, "0123456789abcdef" * 65536 * 2),
                    ("image", b"\x89PNG\r\n\x1a\n" + bytes(64), "image/png", "")):
                with self.subTest(case=name):
                    server = self.xclip_serving(s, data, target)
                    app = PlatformApp(s, name, "get_text")
                    run = app.finish(120)
                    server.kill()
                    server.wait()
                    self.assertEqual(exit_code(run.code), 0, run)
                    self.assertEqual(app.values().get("text"), expected)


if __name__ == "__main__":
    unittest.main()
