"""What came out of the sound sink: 16-bit WAV captures read to the end of
the data (the header sizes are right only after a clean close), windowed RMS
per channel and Goertzel amplitudes, grouped into segments of one tone."""
import math
import struct
from array import array


class Capture:
    def __init__(self, rate, channels, data):
        self.rate, self.channels = rate, channels
        samples = array("h")
        usable = len(data) - len(data) % (2 * channels)
        samples.frombytes(data[:usable])
        self.left = samples[0::channels]
        self.right = samples[1::channels] if channels > 1 else self.left

    @property
    def seconds(self):
        return len(self.left) / self.rate if self.rate else 0.0


def parse_wav(data):
    """A capture from WAV bytes: the format from the header, the samples from
    the data chunk to the end of the bytes."""
    if len(data) < 12 or data[:4] != b"RIFF":
        return Capture(48000, 2, b"")
    pos, rate, channels = 12, 48000, 2
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        if chunk == b"fmt ":
            channels, rate = struct.unpack_from("<HI", data, pos + 10)
        if chunk == b"data":
            return Capture(rate, channels, data[pos + 8:])
        pos += 8 + size
    return Capture(rate, channels, b"")


def read_wav(path):
    try:
        with open(path, "rb") as f:
            return parse_wav(f.read())
    except FileNotFoundError:
        return Capture(48000, 2, b"")


def rms(samples, start, end):
    if end <= start:
        return 0.0
    total = 0
    for v in samples[start:end]:
        total += v * v
    return math.sqrt(total / (end - start)) / 32768.0


def goertzel(samples, start, end, rate, frequency):
    """Amplitude (0..1 of full scale) of one frequency in a window."""
    n = end - start
    if n <= 0:
        return 0.0
    coefficient = 2 * math.cos(2 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for v in samples[start:end]:
        s0 = v + coefficient * s1 - s2
        s2, s1 = s1, s0
    power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
    return 2 * math.sqrt(max(power, 0.0)) / n / 32768.0


def db(level):
    return 20 * math.log10(level) if level > 0 else -200.0


class Segment:
    def __init__(self, start, end, frequency, left, right):
        self.start, self.end, self.frequency, self.left, self.right = start, end, frequency, left, right

    @property
    def length(self):
        return self.end - self.start

    def __repr__(self):
        return (f"<{self.start:.3f}-{self.end:.3f}s {self.frequency} Hz "
                f"L {db(self.left):.1f} dB R {db(self.right):.1f} dB>")


def windows(capture, frequencies, window=0.01, silence=0.003):
    """Per window: (time, frequency or 0 for silence or None for unknown,
    left RMS, right RMS)."""
    size = max(1, int(capture.rate * window))
    out = []
    for start in range(0, len(capture.left) - size + 1, size):
        left, right = rms(capture.left, start, start + size), rms(capture.right, start, start + size)
        level = max(left, right)
        found = 0
        if level > silence:
            mono = capture.left if left >= right else capture.right
            amplitudes = [(goertzel(mono, start, start + size, capture.rate, f), f) for f in frequencies]
            best = max(amplitudes)
            # A pure tone's amplitude is its RMS times sqrt(2).
            found = best[1] if best[0] > 0.5 * level else None
        out.append((start / capture.rate, found, left, right))
    return out


def segments(capture, frequencies, window=0.01, silence=0.003, merge=0.03):
    """Runs of windows with one tone (frequency 0: silence). Short blips of
    another kind inside a run (tone edges) are absorbed."""
    runs = []
    for time, frequency, left, right in windows(capture, frequencies, window, silence):
        if frequency is None:
            continue
        if runs and runs[-1][2] == frequency and time - runs[-1][1] <= window * 1.5 + merge:
            run = runs[-1]
            run[1] = time + window
            run[3].append(left)
            run[4].append(right)
        else:
            runs.append([time, time + window, frequency, [left], [right]])
    result = [Segment(r[0], r[1], r[2], sum(r[3]) / len(r[3]), sum(r[4]) / len(r[4])) for r in runs]
    return [s for s in result if s.length > window * 1.5 or s.frequency == 0]


def tones(capture, frequencies, minimum=0.05, **kwargs):
    """Segments of sound (no silence) at least `minimum` seconds long."""
    return [s for s in segments(capture, frequencies, **kwargs) if s.frequency and s.length >= minimum]
