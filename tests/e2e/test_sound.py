"""Sound through XAudio2 under Wine, as a player hears it: the audio fixture
plays a script of timed calls, the ALSA sink records what Wine mixes, and
sound.py finds the tones, their lengths and levels in the recording."""
import os
import shutil
import subprocess
import time
import unittest

import sound
from harness import Session, exe, write_prog_xml

ZENTA = exe("bin", "zenta.exe")
FIXTURE = exe("tests", "e2e", "fixtures", "audio", "prog.dll")
OGGENC = exe("bin", "zt-oggenc.exe")
STAIRS = [300, 400, 500, 600, 700, 800, 900, 1000]


class SoundTest(unittest.TestCase):
    def app(self, s, developer=None):
        app = os.path.join(s.work, "app")
        os.makedirs(os.path.join(app, "snd"), exist_ok=True)
        shutil.copy(ZENTA, app)
        shutil.copy(FIXTURE, os.path.join(app, "prog.dll"))
        write_prog_xml(app, application={"fps_limit": "100"}, developer=developer)
        return app

    def wav(self, app, name, seconds, frequency, channels=1):
        subprocess.run(["sox", "-n", "-r", "44100", "-c", str(channels), "-b", "16",
                        os.path.join(app, "snd", name + ".wav"), "synth", str(seconds), "sine", str(frequency)],
                       check=True, timeout=60)

    def ogg(self, s, app, name, *steps, channels=2):
        run = s.run(OGGENC, os.path.join(app, "snd", name + ".ogg"), "44100", str(channels),
                    *[f"{sec}:{freq}" for sec, freq in steps], timeout=120)
        self.assertEqual(run.code, 0, run)

    def play(self, s, app, script, features="DISABLE_VSYNC", timeout=120):
        run = s.run(os.path.join(app, "zenta.exe"), "--features", features, timeout=timeout,
                    env={"ZT_AUDIO_SCRIPT": script})
        self.assertEqual(run.code, 0, run)
        self.assertIn("audio: quit", run.out, run)
        return run

    def test_order_length_and_pitch_clamp(self):
        with Session("sound_order") as s:
            app = self.app(s)
            self.wav(app, "a", 0.4, 440)
            self.ogg(s, app, "b", (0.3, 660))
            run = self.play(s, app, "0 get a snd/a; 0 get b snd/b; 0 play a 1 0 1; 0 untilend; 0 play b 1 0 1; "
                                    "0 untilend; 0.2 play a 1 0 1.5; 0 untilend; 0.2 play a 1 0 3.0; 0 untilend; "
                                    "0.2 quit")
            self.assertIn("Loaded XAudio2 sound implementation", run.out, run)
            found = sound.tones(sound.read_wav(s.sound_file), [440, 660])
            self.assertEqual([t.frequency for t in found], [440, 660, 660, 660], found)
            self.assertAlmostEqual(found[0].length, 0.4, delta=0.04, msg=found)
            # Pitch 1.5 and 3.0 (clamped to 1.5) both play 440 Hz as 660 Hz.
            self.assertAlmostEqual(found[2].length, 0.4 / 1.5, delta=0.04, msg=found)
            self.assertAlmostEqual(found[3].length, 0.4 / 1.5, delta=0.04, msg=found)

    def test_pan_volume_and_master(self):
        with Session("sound_levels") as s:
            app = self.app(s)
            self.wav(app, "a", 0.3, 440)
            steps = ["0 get a snd/a"]
            for volume, pan in ((1, -1), (1, 1), (1, 0), (0.5, 0)):
                steps += [f"0.1 play a {volume} {pan} 1", "0 untilend"]
            steps += ["0.1 master 0.5", "0 play a 1 0 1", "0 untilend", "0.1 quit"]
            self.play(s, app, "; ".join(steps))
            found = sound.tones(sound.read_wav(s.sound_file), [440])
            self.assertEqual(len(found), 5, found)
            left, right, centre, half, master = found
            self.assertLessEqual(sound.db(left.right), sound.db(left.left) - 30, found)
            self.assertLessEqual(sound.db(right.left), sound.db(right.right) - 30, found)
            self.assertAlmostEqual(sound.db(centre.left), sound.db(centre.right), delta=1, msg=found)
            for quieter in (half, master):
                self.assertAlmostEqual(sound.db(quieter.left) - sound.db(centre.left), -6, delta=1, msg=found)

    def test_looping_music_and_fade_out(self):
        with Session("sound_music") as s:
            app = self.app(s)
            # 8 steps of 0.4 s, stereo: over 512 KiB decoded, so it streams.
            self.ogg(s, app, "stairs", *[(0.4, f) for f in STAIRS])
            # Step lengths are sample counts: the file capture keeps them, and
            # its fast clock gives several loops in a short run.
            self.play(s, app, "0 get m snd/stairs; 0 music m 1 0; 6.0 quit")
            found = sound.segments(sound.read_wav(s.sound_file), STAIRS)
            tones = [t for t in found if t.frequency]
            self.assertGreater(len(tones), 16, found)
            self.assertEqual(found[0].frequency, 0, found)  # silence only before the first step
            self.assertEqual(found[1:], tones, found)
            # Every step follows the one before, step 1 follows step 8, and the
            # whole steps (not the last, cut by the end of the run) keep their length.
            for before, after in zip(tones, tones[1:]):
                expected = STAIRS[(STAIRS.index(before.frequency) + 1) % len(STAIRS)]
                self.assertEqual(after.frequency, expected, found)
                self.assertLessEqual(after.start - before.end, 0.03, found)
            for step in tones[:-1]:
                self.assertAlmostEqual(step.length, 0.4, delta=0.06, msg=found)
            self.assertIn(1000, [t.frequency for t in tones[:-1]])

            # The fade needs real time: paced capture. From the last
            # full-level window on, the level only falls and reaches silence
            # within 1.5 s. Windows of exact digital silence are dropouts of
            # the paced pipeline on a loaded machine, not the fade: skipped.
            capture = s.paced_capture()
            self.play(s, app, "0 get m snd/stairs; 0 music m 1 0; 2.0 stopmusic 1.0; 2.5 quit")
            time.sleep(0.5)
            recording = capture.longest()
            levels = [max(l, r) for _, _, l, r in sound.windows(recording, STAIRS, window=0.05)]
            full = max(levels)
            last_full = max(i for i, v in enumerate(levels) if v > full * 0.9)
            tail = levels[last_full:]
            sounding = [v for v in tail if v > 0]
            for a, b in zip(sounding, sounding[1:]):
                self.assertLessEqual(b, a * 1.06 + 0.001, tail)
            silent = next(i for i, v in enumerate(tail) if v < 0.003)
            self.assertLessEqual(silent * 0.05, 1.5, tail)
            self.assertLess(max(tail[silent:]), 0.003, tail)

    def test_music_hand_over(self):
        with Session("sound_hand_over") as s:
            app = self.app(s)
            self.ogg(s, app, "one", (3.0, 500))
            self.ogg(s, app, "two", (3.0, 800))
            capture = s.paced_capture()
            self.play(s, app, "0 get a snd/one; 0 get b snd/two; 0 music a 1 0; 1.0 music b 1 0.5; 3.0 quit")
            time.sleep(0.5)
            found = sound.tones(capture.longest(), [500, 800])
            # A dropout of the paced pipeline may split a tone: compare the
            # end of the last 500 Hz piece with the start of the first 800 Hz one.
            ones = [t for t in found if t.frequency == 500]
            twos = [t for t in found if t.frequency == 800]
            self.assertTrue(ones and twos, found)
            self.assertLessEqual(ones[-1].end, twos[0].start + 0.02, found)

    def test_delayed_start(self):
        with Session("sound_delay") as s:
            app = self.app(s)
            self.wav(app, "marker", 0.05, 1500)
            self.wav(app, "a", 0.3, 440)
            capture = s.paced_capture()
            self.play(s, app, "0 get m snd/marker; 0 get a snd/a; 0.3 play m 1 0 1; 0 delayed a 1 0 1 0 0.5; "
                              "1.2 quit")
            time.sleep(0.5)
            found = sound.tones(capture.longest(), [1500, 440], minimum=0.03)
            self.assertEqual(found[0].frequency, 1500, found)
            self.assertEqual({t.frequency for t in found[1:]}, {440}, found)
            self.assertAlmostEqual(found[1].start - found[0].start, 0.5, delta=0.15, msg=found)

    def test_missing_sound_try_again(self):
        with Session("sound_retry") as s:
            app = self.app(s, developer={"developer_mode": "1"})
            proc = s.start(os.path.join(app, "zenta.exe"), "--features", "DISABLE_VSYNC",
                           env={"ZT_AUDIO_SCRIPT": "0 get a snd/late; 0 play a 1 0 1; 0 untilend; 0.2 quit"})
            window = s.wait_window("Fixture Title - Error")
            self.assertIsNotNone(window, "no popup appeared")
            self.wav(app, "late", 0.3, 440)
            s.xdotool("windowfocus", window)
            time.sleep(0.3)
            s.xdotool("key", "--window", window, "Tab", "Return")  # Cancel, [Try Again], Continue
            run = s.finish(proc, timeout=60)
            self.assertEqual(run.code, 0, run)
            self.assertIn("[POPUP] Failed to load sound 'snd/late'.", run.out, run)
            found = sound.tones(sound.read_wav(s.sound_file), [440])
            self.assertEqual(len(found), 1, (found, run))

    def test_without_device_and_without_sound(self):
        with Session("sound_none") as s:
            app = self.app(s, developer={"logging_verbose_level": "WARNING"})
            self.wav(app, "a", 0.3, 440)
            s.no_sound_device()
            run = self.play(s, app, "0 get a snd/a; 0 play a 1 0 1; 0.3 quit")
            self.assertIn("XAudio2: failed to create mastering voice: 0x80070490.", run.out, run)
            self.assertIn("Failed to load XAudio2 sound implementation, falling back to alternative implementation...",
                          run.out, run)
            self.assertIn("No Sound Implementation available. Null Sound Implementation used.", run.out, run)

            s.sink_to(s.sound_file)
            run = self.play(s, app, "0 get a snd/a; 0 play a 1 0 1; 0.3 quit", features="DISABLE_VSYNC,NO_SOUND")
            self.assertIn("Sounds disabled. Null Sound Implementation used.", run.out, run)
            self.assertIn("audio: play a id 0", run.out, run)
            self.assertEqual(sound.tones(sound.read_wav(s.sound_file), [440]), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
