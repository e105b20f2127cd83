"""Reads a started program's output as it arrives, noting when each line
came, so a test can wait for a line instead of sleeping, or time the span
between two lines instead of the whole process."""
import threading
import time

from harness import Run


class LineReader:
    def __init__(self, proc):
        self.proc = proc
        self.lines = []  # (arrival time, line)
        self.err = []
        self.changed = threading.Condition()
        self.threads = [threading.Thread(target=self._read_out, daemon=True),
                        threading.Thread(target=self._read_err, daemon=True)]
        for thread in self.threads:
            thread.start()

    def _read_out(self):
        for line in self.proc.stdout:
            with self.changed:
                self.lines.append((time.time(), line))
                self.changed.notify_all()
        with self.changed:
            self.changed.notify_all()

    def _read_err(self):
        for line in self.proc.stderr:
            self.err.append(line)

    def wait_for(self, text, timeout=60):
        """The arrival time of the first line containing `text`, or None when
        the program ended or the time ran out first."""
        deadline = time.time() + timeout
        with self.changed:
            while True:
                for at, line in self.lines:
                    if text in line:
                        return at
                if not self.threads[0].is_alive() or time.time() >= deadline:
                    return None
                self.changed.wait(min(0.5, max(0.0, deadline - time.time())))

    def arrival(self, text):
        """When the first line containing `text` arrived, or None."""
        return next((at for at, line in self.lines if text in line), None)

    def finish(self, timeout=60):
        try:
            code = self.proc.wait(timeout=timeout)
        except Exception:
            self.proc.kill()
            self.proc.wait()
            code = "timeout"
        for thread in self.threads:
            thread.join(timeout=10)
        out = "".join(line for _, line in self.lines)
        return Run(code, out, "".join(self.err), time.time() - self.proc.started)
