"""Crash reports as a program's developer receives them: the description,
a stack trace that names the crashing function with its file and line, and
a minidump in the user cache folder; the process always ends with 1."""
import os
import re
import time
import unittest

from harness import Session, exit_code
from crash_support import (CrashApp, PROBE, dump_paths, marked_line, parse_frame, parse_minidump, read_report,
                           windows_path)

AV, OVERFLOW = 0xC0000005, 0xC00000FD

# case, marked line, fixture function of frame 0, a later frame, exception code
CASES = [
    ("update_null", "null", "CrashNullWrite", "RunFrame", AV),
    ("recursion", "recursion", "Recurse", "RunFrame", OVERFLOW),
    ("abort", "abort", "CallAbort", "RunFrame", AV),
    ("sigint", "raise", "RaiseSignal", "RunFrame", AV),
    ("sigterm", "raise", "RaiseSignal", "RunFrame", AV),
    ("worker", "worker", "WorkerCrash", "Worker", AV),
    ("two_workers", "worker", "WorkerCrash", "Worker", AV),
]


class CrashReports(unittest.TestCase):
    def check_report(self, report, run, mark, function, later, description="General exception"):
        self.assertIsNotNone(report, run)
        self.assertTrue(report["ended"], report["text"])
        self.assertEqual(report["description"], description)
        self.assertEqual(report["dump"], "cache://dump.dmp")
        frames = [parse_frame(line) for line in report["trace"] if parse_frame(line)]
        self.assertTrue(frames, report["text"])
        index, source, line, symbol = frames[0]
        self.assertEqual(index, 0)
        self.assertIn(function, symbol, report["text"])
        self.assertTrue(source.replace("\\", "/").endswith("crash_fixture.c"), report["text"])
        # A stack overflow faults on whichever store first reaches the guard
        # page: any line of the recursive function.
        allowed = range(marked_line(mark) - 3, marked_line(mark) + 1) if function == "Recurse" else [marked_line(mark)]
        self.assertIn(line, allowed, report["text"])
        self.assertTrue(any(later in f[3] for f in frames[1:]), report["text"])
        # Frames in system modules are named by module and offset, without a
        # symbol lookup (reading the system's debug information took seconds).
        system = [f for f in frames if re.search(r"(?i)\b(kernel32|ntdll)\.dll\+0x", f[3])]
        self.assertTrue(system, report["text"])
        for _, source, line, symbol in system:
            self.assertEqual((source, line), ("Unknown", 0), report["text"])
            self.assertRegex(symbol, r"^Unknown \[\w+\.dll\+0x[0-9a-f]+\]$")

    def check_dump(self, s, code):
        paths = dump_paths(s.prefix)
        self.assertEqual(len(paths), 1, paths)
        dump = parse_minidump(paths[0])
        self.assertEqual(dump["signature"], b"MDMP")
        self.assertEqual(dump["flags"], 0xD1)
        names = [os.path.basename(name.replace("\\", "/")).lower() for name, _, _ in dump["modules"]]
        self.assertIn("zenta.exe", names)
        self.assertIsNotNone(dump["exception"])
        got_code, address = dump["exception"]
        self.assertEqual(got_code, code)
        program = [(base, size) for name, base, size in dump["modules"] if name.lower().endswith("prog.dll")]
        self.assertEqual(len(program), 1, dump["modules"])
        base, size = program[0]
        self.assertTrue(base <= address < base + size, (hex(address), hex(base), size))

    def clear_dumps(self, s):
        for path in dump_paths(s.prefix):
            os.remove(path)

    def test_crash_table(self):
        with Session("crash_table") as s:
            for case, mark, function, later, code in CASES:
                with self.subTest(case=case):
                    self.clear_dumps(s)
                    app = CrashApp(s, case, case)
                    run = app.finish(60)
                    self.assertEqual(exit_code(run.code) if run.code != "timeout" else run.code, 1, run)
                    report = app.report()
                    description = "Stack overflow exception" if code == OVERFLOW else "General exception"
                    self.check_report(report, run, mark, function, later, description)
                    # One report, even with two threads crashing at once.
                    self.assertEqual(report["text"].count("--- end"), 1, report["text"])
                    self.check_dump(s, code)

    def test_callback_and_dbghelp_failures(self):
        with Session("crash_failures") as s:
            # A crash inside the callback ends the process at once, after the
            # one report the callback had written.
            self.clear_dumps(s)
            app = CrashApp(s, "callback_crash", "callback_crash")
            run = app.finish(60)
            self.assertEqual(exit_code(run.code), 1, run)
            report = app.report()
            self.check_report(report, run, "null", "CrashNullWrite", "RunFrame")
            self.assertEqual(report["text"].count("--- description"), 1, report["text"])

            # Without a callback: no report, no dump.
            self.clear_dumps(s)
            app = CrashApp(s, "no_callback", "no_callback")
            run = app.finish(60)
            self.assertEqual(exit_code(run.code), 1, run)
            report = app.report()
            self.assertTrue(report is None or "--- description" not in report["text"], report)
            self.assertEqual(dump_paths(s.prefix), [])

            # Without dbghelp: the callback runs with an empty trace and no dump.
            self.clear_dumps(s)
            app = CrashApp(s, "no_dbghelp", "update_null",
                           env={"WINEDLLOVERRIDES": s.env["WINEDLLOVERRIDES"] + ";dbghelp=d"})
            run = app.finish(60)
            self.assertEqual(exit_code(run.code), 1, run)
            report = app.report()
            self.assertIsNotNone(report, run)
            self.assertEqual(report["description"], "General exception")
            self.assertEqual(report["dump"], "")
            self.assertEqual(report["trace"], [])
            self.assertEqual(dump_paths(s.prefix), [])

    def test_crash_in_close_request(self):
        # The window procedure runs OnEvent for the close request; a crash
        # there must not be swallowed while the game runs on.
        with Session("crash_close") as s:
            self.clear_dumps(s)
            app = CrashApp(s, "close", "close")
            window = s.wait_window("Fixture Title")
            self.assertIsNotNone(window)
            deadline = time.time() + 10
            while time.time() < deadline and app.proc.poll() is None:
                s.xdotool("windowfocus", window)
                s.xdotool("keydown", "alt", "key", "F4", "keyup", "alt")
                time.sleep(1)
            run = app.finish(60)
            self.assertEqual(exit_code(run.code), 1, run)
            report = app.report()
            self.check_report(report, run, "null", "CrashNullWrite", "WindowProcedure")
            self.check_dump(s, AV)

    def test_runtime_handlers_called_directly(self):
        with Session("crash_probe") as s:
            for case in ("invalid_parameter", "pure_call"):
                with self.subTest(case=case):
                    out = os.path.join(s.work, case + ".txt")
                    run = s.run(PROBE, case, windows_path(out), timeout=60)
                    self.assertEqual(exit_code(run.code), 1, run)
                    report = read_report(out)
                    self.assertIsNotNone(report, run)
                    self.assertEqual(report["description"], "General exception")
                    frames = [parse_frame(line) for line in report["trace"] if parse_frame(line)]
                    self.assertTrue(any("wmain" in f[3] for f in frames), report["text"])


if __name__ == "__main__":
    unittest.main()
