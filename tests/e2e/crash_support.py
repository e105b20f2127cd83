"""zenta.exe with the crash fixture program, and readers for what a crash
leaves behind: the callback's texts and the minidump."""
import glob
import os
import re
import shutil
import struct

from harness import SOURCE, exe, write_prog_xml

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "crash", "prog.dll")
FIXTURE_SOURCE = os.path.join(SOURCE, "tests", "e2e", "fixtures", "crash_fixture.c")
PROBE = exe("tests", "e2e", "crash_probe.exe")
USER_DIR = "CrashFixture"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def marked_line(mark):
    """The fixture's line number marked with "CRASH-LINE <mark>"."""
    with open(FIXTURE_SOURCE, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if f"CRASH-LINE {mark} " in line:
                return number
    raise AssertionError(f"no CRASH-LINE {mark}")


def read_report(path):
    """The callback's sections: description, dump, trace (list of lines)."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except FileNotFoundError:
        return None
    sections, name = {}, None
    for line in text.splitlines():
        found = re.match(r"^--- (\w+)$", line)
        if found:
            name = found.group(1)
            sections.setdefault(name, [])
        elif name:
            sections[name].append(line)
    return {"description": "\n".join(sections.get("description", [])), "dump": "\n".join(sections.get("dump", [])),
            "trace": sections.get("trace", []), "ended": "end" in sections, "text": text}


def parse_frame(line):
    """(index, file, line, symbol) of one "N. file:line symbol" trace line."""
    found = re.match(r"^(\d+)\. (.*):(\d+) (.*)$", line)
    return (int(found.group(1)), found.group(2), int(found.group(3)), found.group(4)) if found else None


def dump_paths(prefix):
    return glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming", "*", USER_DIR, "cache",
                                  "dump.dmp"))


def parse_minidump(path):
    """Flags, the exception (code, address) and the modules (name, base, size)."""
    with open(path, "rb") as f:
        data = f.read()
    signature, _version, streams, directory = struct.unpack_from("<4sIII", data, 0)
    flags = struct.unpack_from("<Q", data, 24)[0]
    result = {"signature": signature, "flags": flags, "modules": [], "exception": None}
    for i in range(streams):
        kind, _size, rva = struct.unpack_from("<III", data, directory + 12 * i)
        if kind == 4:  # module list
            count = struct.unpack_from("<I", data, rva)[0]
            for m in range(count):
                at = rva + 4 + 108 * m
                base, size, _checksum, _stamp, name_rva = struct.unpack_from("<QIIII", data, at)
                length = struct.unpack_from("<I", data, name_rva)[0]
                name = data[name_rva + 4:name_rva + 4 + length].decode("utf-16-le")
                result["modules"].append((name, base, size))
        elif kind == 6:  # exception
            code, _flags, _record, address = struct.unpack_from("<IIQQ", data, rva + 8)
            result["exception"] = (code, address)
    return result


class CrashApp:
    """One zenta.exe run with the crash fixture in a folder of its own."""

    def __init__(self, session, name, case, env=None):
        self.s = session
        self.folder = os.path.join(session.work, name)
        os.makedirs(self.folder)
        shutil.copy(ZENTA, self.folder)
        shutil.copy(FIXTURE, os.path.join(self.folder, "prog.dll"))
        write_prog_xml(self.folder, application={"user_dir_name": USER_DIR, "fps_limit": "60"},
                       developer={"developer_mode": "0", "force_windowed": "1"})
        self.out = os.path.join(session.work, name + "-report.txt")
        full_env = {"FIXTURE_CRASH": case, "FIXTURE_OUT": windows_path(self.out)}
        full_env.update(env or {})
        self.proc = session.start(os.path.join(self.folder, "zenta.exe"), "--features", "NO_POPUPS,DISABLE_VSYNC",
                                  env=full_env)

    def report(self):
        return read_report(self.out)

    def finish(self, timeout=60):
        return self.s.finish(self.proc, timeout)
