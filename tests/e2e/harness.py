"""End-to-end harness: runs Windows programs under Wine on a private Xvfb
display, with a private Wine prefix and an ALSA file sink, and ends every
process it started."""
import fcntl
import os
import select
import shutil
import subprocess
import sys
import threading
import time
import unittest

BUILD = os.path.abspath(os.environ["ZT_BUILD_DIR"]) if os.environ.get("ZT_BUILD_DIR") else ""
SOURCE = os.environ.get("ZT_SOURCE_DIR", "")


def _free_display():
    for n in range(90, 400):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    raise RuntimeError("no free X display")


class Run:
    """One finished (or killed) program run."""

    def __init__(self, code, out, err, seconds):
        self.code, self.out, self.err, self.seconds = code, out, err, seconds

    def __repr__(self):
        return f"exit {self.code} after {self.seconds:.1f}s\n--- stdout\n{self.out}\n--- stderr\n{self.err[-3000:]}"


class Session:
    def __init__(self, name):
        self.work = os.path.join(BUILD, "e2e", name)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.sound_file = os.path.join(self.work, "sound.wav")
        self.sink_to(self.sound_file)
        self.prefix = os.path.join(BUILD, "wine-prefix-e2e")
        self.processes = []
        self.captures = []
        self.display = _free_display()
        self.xvfb = subprocess.Popen(["Xvfb", f":{self.display}", "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while not os.path.exists(f"/tmp/.X11-unix/X{self.display}"):
            if time.time() > deadline or self.xvfb.poll() is not None:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.05)
        self.env = dict(os.environ, DISPLAY=f":{self.display}", HOME=self.home, WINEPREFIX=self.prefix,
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")
        self.env.pop("XAUTHORITY", None)
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            subprocess.run(["wineboot", "-i"], env=self.env, timeout=180,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)

    def sink_to(self, path):
        """The default ALSA device writes a WAV file (or FIFO) at `path`. The
        plug turns Wine's float samples into the 16-bit PCM the header claims."""
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type plug; slave { pcm "zt_sink"; format S16_LE } }\n'
                    'pcm.zt_sink { type file; slave.pcm "null"; file "%s"; format "wav" }\n' % path)

    def no_sound_device(self):
        os.remove(os.path.join(self.home, ".asoundrc"))

    def paced_capture(self):
        """Sound written to a FIFO read at real-time pace: Wine's audio clock
        then keeps to real time (with a plain file it runs fast)."""
        capture = PacedCapture(os.path.join(self.work, "sound.fifo"))
        self.sink_to(capture.path)
        self.captures.append(capture)
        return capture

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self, exe, *args, env=None):
        proc = subprocess.Popen(["wine", exe, *args], env=dict(self.env, **(env or {})), cwd=self.work,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
        proc.started = time.time()
        self.processes.append(proc)
        return proc

    def finish(self, proc, timeout=60):
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
            return Run("timeout", out, err, time.time() - proc.started)
        return Run(proc.returncode, out, err, time.time() - proc.started)

    def run(self, exe, *args, timeout=60, env=None):
        return self.finish(self.start(exe, *args, env=env), timeout)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=20)

    def wait_window(self, title, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.xdotool("search", "--name", f"^{title}$").stdout.split()
            if found:
                return found[0]
            time.sleep(0.2)
        self._report_missing_window(title, timeout)
        return None

    def _report_missing_window(self, title, timeout):
        """What the display and the started programs were doing when a window
        never came: printed with the test's failure."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True, text=True,
                              timeout=20).stdout
        names = [line.strip() for line in tree.splitlines() if '"' in line and "has no name" not in line]
        states = ["running" if p.poll() is None else f"exited {p.returncode}" for p in self.processes]
        sys.stderr.write(f"window '{title}' did not appear within {timeout} s; programs: {states}; "
                         f"named windows: {names[:20]}\n")

    def press(self, window, key):
        self.xdotool("windowfocus", window)
        time.sleep(0.3)
        self.xdotool("key", "--window", window, key)

    def close(self):
        for capture in self.captures:
            capture.stop()
        for proc in self.processes:
            if proc.poll() is None:
                proc.kill()
                out, err = (text or "" for text in proc.communicate())
                # A program the test had to kill: its output is the clue.
                sys.stderr.write(f"killed {proc.args[1:]}\n--- stdout\n{out[-2000:]}\n--- stderr\n{err[-3000:]}\n")
            else:
                proc.communicate()
        # "-k" only asks the server to end: wait until it has, or the next
        # session's first program may connect to a server that is going away.
        for ending in ("-k", "-w"):
            subprocess.run(["wineserver", ending], env=self.env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.xvfb.terminate()
        try:
            self.xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()


F_SETPIPE_SZ = 1031


class PacedCapture:
    """Reads a FIFO the sound sink writes, no faster than the rate its WAV
    header names. The pipe is shrunk to 4 KiB so the writer waits for the
    reader. Each open of the FIFO by the writer is one stream (WAV header,
    then samples); the reader reopens after each close and never blocks the
    end of the run."""

    def __init__(self, path):
        self.path = path
        if os.path.exists(path):
            os.remove(path)
        os.mkfifo(path)
        self.streams = []  # bytes of each stream, header included
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
            try:
                try:
                    fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
                except OSError:
                    pass
                self._read_stream(fd)
            finally:
                os.close(fd)

    def _read_stream(self, fd):
        data = bytearray()
        started = None
        byte_rate = 48000 * 4
        writer_seen = False
        while not self._stop.is_set():
            if started is not None and len(data) > 44:
                # Ahead of real time: wait before taking more.
                ahead = started + (len(data) - 44) / byte_rate - time.monotonic()
                if ahead > 0:
                    time.sleep(min(0.005, ahead))
                    continue
            ready, _, _ = select.select([fd], [], [], 0.05)
            if not ready:
                continue
            chunk = os.read(fd, 1024)
            if not chunk:
                if writer_seen:
                    break  # the writer closed: wait for the next open
                time.sleep(0.01)
                continue
            writer_seen = True
            if not data:
                self.streams.append(data)
            data += chunk
            if started is None and len(data) >= 44:
                started = time.monotonic()
                channels = int.from_bytes(data[22:24], "little") or 2
                rate = int.from_bytes(data[24:28], "little") or 48000
                byte_rate = rate * channels * 2

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=5)

    def longest(self):
        import sound
        return sound.parse_wav(bytes(max(self.streams, key=len))) if self.streams else sound.parse_wav(b"")


def _attributes(values):
    return "".join(f' {k}="{v}"' for k, v in values.items())


def write_prog_xml(folder, application=None, developer=None, variants=None, extra=""):
    """A prog.xml in `folder`: APPLICATION (with a fixture identity unless
    given), an optional DEVELOPER node and the variants (default: WINDOWS)."""
    app = {"program_id": "zenta-fixture", "name": "Fixture Title", "developer": "ZENTA Tests",
           "user_dir_name": "Fixture", "version": "1.0.0"}
    app.update(application or {})
    nodes = f'<node id="APPLICATION"{_attributes(app)}/>'
    if developer is not None:
        nodes += f'<node id="DEVELOPER"{_attributes(developer)}/>'
    variant_nodes = "".join(f'<node id="{name}"{_attributes(values)}/>'
                            for name, values in (variants if variants is not None else {"WINDOWS": {}}).items())
    with open(os.path.join(folder, "prog.xml"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<root>\n'
                f'<array id="PARAMETERS">{nodes}</array>\n'
                f'<array id="VARIANTS">{variant_nodes}</array>\n{extra}</root>\n')


def exe(*parts):
    return os.path.join(BUILD, *parts)


def exit_code(code):
    """Exit code as the Unix side sees a Windows code."""
    return code & 0xFF
