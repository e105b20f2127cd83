"""The same program's sound through the Copper Mixer over DirectSound
(feature FORCE_ALT_SOUND_IMP) under Wine: the XAudio2 checks that hold for
every back end run again here, and the ones that differ are restated for
this back end's own level curve and log lines."""
import os
import time
import unittest

import sound
import test_sound

FORCED = "DISABLE_VSYNC,FORCE_ALT_SOUND_IMP"


class MixerSoundTest(test_sound.SoundTest):
    def play(self, s, app, script, features=FORCED, timeout=120):
        run = super().play(s, app, script, features=features, timeout=timeout)
        self.assertIn("Loaded CMIX sound implementation", run.out, run)
        self.assertIn("Sound Implementation initialized.", run.out, run)
        return run

    # Not about the back end: covered once by the XAudio2 run.
    test_missing_sound_try_again = None

    def test_order_length_and_pitch_clamp(self):
        with test_sound.Session("mixer_order") as s:
            app = self.app(s)
            self.wav(app, "a", 0.4, 440)
            self.ogg(s, app, "b", (0.3, 660))
            run = self.play(s, app, "0 get a snd/a; 0 get b snd/b; 0 play a 1 0 1; 0 untilend; 0 play b 1 0 1; "
                                    "0 untilend; 0.2 play a 1 0 1.5; 0 untilend; 0.2 play a 1 0 3.0; 0 untilend; "
                                    "0.2 quit")
            self.assertNotIn("XAudio2", run.out, run)
            # The engine's play ids, whichever back end plays them; each
            # sound ends by itself and stops counting as playing.
            for n in range(1, 5):
                self.assertIn(f"audio: play {'ab'[n == 2]} id {n}", run.out, run)
                self.assertIn(f"audio: ended {n}", run.out, run)
            found = sound.tones(sound.read_wav(s.sound_file), [440, 660])
            self.assertEqual([t.frequency for t in found], [440, 660, 660, 660], found)
            self.assertAlmostEqual(found[0].length, 0.4, delta=0.04, msg=found)
            self.assertAlmostEqual(found[1].length, 0.3, delta=0.04, msg=found)
            self.assertAlmostEqual(found[2].length, 0.4 / 1.5, delta=0.04, msg=found)
            self.assertAlmostEqual(found[3].length, 0.4 / 1.5, delta=0.04, msg=found)

    def test_pan_volume_and_master(self):
        with test_sound.Session("mixer_levels") as s:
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
            # The buffer volume is 1000 hundredths of a decibel per halving.
            for quieter in (half, master):
                self.assertAlmostEqual(sound.db(quieter.left) - sound.db(centre.left), -10, delta=1, msg=found)

    def test_looping_stereo_stream(self):
        with test_sound.Session("mixer_stairs") as s:
            app = self.app(s)
            stairs = test_sound.STAIRS
            # Over 512 KiB decoded: decoded while it plays, a quarter second per half.
            self.ogg(s, app, "stairs", *[(0.4, f) for f in stairs])
            capture = s.paced_capture()
            run = self.play(s, app, "0 get m snd/stairs; 0 delayed m 1 0 1 1 0; 5.0 quit")
            time.sleep(0.5)
            self.assertIn("audio: delayed m id 1", run.out, run)
            found = sound.segments(capture.longest(), stairs)
            tones = [t for t in found if t.frequency]
            self.assertGreater(len(tones), 9, found)  # across the loop's end
            # Step after step in order, none repeated, no gap; whole steps
            # keep their length (the last is cut by the end of the run).
            for before, after in zip(tones, tones[1:]):
                expected = stairs[(stairs.index(before.frequency) + 1) % len(stairs)]
                self.assertEqual(after.frequency, expected, found)
                self.assertLessEqual(after.start - before.end, 0.03, found)
            for step in tones[1:-1]:
                self.assertAlmostEqual(step.length, 0.4, delta=0.06, msg=found)

    def test_without_device_and_without_sound(self):
        with test_sound.Session("mixer_none") as s:
            app = self.app(s, developer={"logging_verbose_level": "WARNING"})
            self.wav(app, "a", 0.3, 440)
            s.no_sound_device()
            # Without the feature: XAudio2 fails, then the mixer, then silence.
            run = test_sound.SoundTest.play(self, s, app, "0 get a snd/a; 0 play a 1 0 1; 0.3 quit")
            lines = ["Failed to load XAudio2 sound implementation, falling back to alternative implementation...",
                     "Loaded CMIX sound implementation",
                     "CMIX DirectSound error: 'Invalid parameter' (-2147024809) in 'DirectSoundCreate'",
                     "No Sound Implementation available. Null Sound Implementation used."]
            positions = [run.out.find(line) for line in lines]
            self.assertNotIn(-1, positions, run)
            self.assertEqual(positions, sorted(positions), run)


if __name__ == "__main__":
    unittest.main(verbosity=2)
