"""zenta.exe with the window fixture program in a folder of its own, and
ways to follow the run while it goes: the fixture's lines appear in a file
as they happen."""
import os
import re
import shutil
import time

from harness import exe, write_prog_xml

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "window", "prog.dll")
HELPER = exe("tests", "e2e", "window_helper.exe")
TITLE = "Fixture Title"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class App:
    """One zenta.exe run with the window fixture."""

    def __init__(self, session, name, env=None, application=None, developer=None, extra_files=(), args=()):
        self.s = session
        self.folder = os.path.join(session.work, name)
        os.makedirs(self.folder)
        shutil.copy(ZENTA, self.folder)
        shutil.copy(FIXTURE, os.path.join(self.folder, "prog.dll"))
        for source, target in extra_files:
            shutil.copy(source, os.path.join(self.folder, target))
        write_prog_xml(self.folder, application=application,
                       developer={"developer_mode": "0", "force_windowed": "1", **(developer or {})})
        self.out = os.path.join(session.work, name + "-fixture.txt")
        full_env = {"FIXTURE_OUT": windows_path(self.out), "FIXTURE_SECONDS": "40"}
        full_env.update(env or {})
        self.proc = session.start(os.path.join(self.folder, "zenta.exe"), "--features", "NO_POPUPS", *args,
                                  env=full_env)
        self.window = None

    def lines(self):
        try:
            with open(self.out, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_line(self, pattern, timeout=20, start=0):
        """The first fixture line at or after index `start` matching the regular expression."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for line in self.lines()[start:]:
                found = re.search(pattern, line)
                if found:
                    return found
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        return None

    def mark(self):
        return len(self.lines())

    def ready(self, timeout=30):
        if not self.wait_line("^ready$", timeout):
            return False
        self.window = self.s.wait_window(TITLE)
        return self.window is not None

    def window_rect(self, start=0):
        found = self.wait_line(r"window style=(\w+) rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+) "
                               r"client=(-?\d+),(-?\d+),(-?\d+),(-?\d+) desktop=(\d+),(\d+)", start=start)
        if not found:
            return None
        values = [int(v) for v in found.groups()[1:]]
        return {"style": int(found.group(1), 16), "rect": values[0:4], "client": values[4:8], "desktop": values[8:10]}

    def focus(self, timeout=10):
        """Keyboard focus to the window, once the X server can give it."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.s.xdotool("windowfocus", self.window)
            if self.s.xdotool("getwindowfocus").stdout.strip() == self.window:
                break
            time.sleep(0.2)
        time.sleep(0.3)

    def keys(self, *args):
        """xdotool key commands, e.g. keys("keydown", "alt", "keydown", "a")."""
        self.s.xdotool(*args)

    def mouse_location(self):
        out = self.s.xdotool("getmouselocation").stdout
        found = re.search(r"x:(-?\d+) y:(-?\d+)", out)
        return (int(found.group(1)), int(found.group(2))) if found else None

    def helper(self, *args, timeout=30):
        return self.s.run(HELPER, *args, timeout=timeout)

    def finish(self, timeout=60):
        return self.s.finish(self.proc, timeout)
