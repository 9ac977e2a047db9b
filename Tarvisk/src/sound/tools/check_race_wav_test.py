#!/usr/bin/env python3
"""The race WAV check on made-up races: mixes written here, sox measuring them as it measures the game's.

The other players' sound is a bed of noise over the first 6 s (their rolling, which masks); the human player's
are knocks at 1 s and 3 s under that bed, one at 7 s in silence, a rolling loop fading in at 8 s with the square
law and a knock at 9.2 s over that loop. The race without the human's sounds is the bed alone."""
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_race_wav  # noqa: E402

RATE = 48000
LENGTH = 11.0
KNOCKS = (1.0, 3.0, 7.0, 9.2)
ROLLING = 8.0
FADE = 1.0 / 3.0


def knock(t):
    return 0.6 * math.exp(-20.0 * t) if 0.0 <= t < 0.2 else 0.0


def rolling(t, faded):
    if t < 0.0:
        return 0.0
    share = min(1.0, t / FADE) if faded else 1.0
    return 0.3 * share * share


def write_mix(path, bed=True, knocks=KNOCKS, faded=True, rolls=True):
    noise = random.Random(5)
    frames = bytearray()
    for i in range(int(LENGTH * RATE)):
        t = i / RATE
        v = 0.0
        if bed and t < 6.0:
            v += 0.2 * noise.uniform(-1.0, 1.0)
        gain = sum(knock(t - at) for at in knocks) + (rolling(t - ROLLING, faded) if rolls else 0.0)
        v += gain * noise.uniform(-1.0, 1.0)
        sample = struct.pack("<h", int(max(-1.0, min(1.0, v)) * 32767))
        frames += sample + sample
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def write_log(path, human=True, ai_at=0.5, late=0.0):
    lines = ["[sound::FMODSoundTools::updateEventSystem]\tthe sound mix starts at 2.000 s",
             "[sound::logSoundStart]\tsound start at %.3f s: ai car rolling_sand" % (2.0 + ai_at)]
    if human:
        starts = [(at, "ground") for at in KNOCKS] + [(ROLLING, "rolling_sand")]
        lines += ["[sound::logSoundStart]\tsound start at %.3f s: human car %s" % (2.0 + at + late, name)
                  for at, name in sorted(starts)]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


class CheckRaceWavTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="check_race_wav_")
        cls.log = cls.path("race.log")
        write_log(cls.log)
        cls.without_log = cls.path("without.log")
        write_log(cls.without_log, human=False)
        cls.mix = cls.path("race.wav")
        write_mix(cls.mix)
        cls.without = cls.path("without.wav")
        write_mix(cls.without, knocks=(), rolls=False)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def path(cls, name):
        return os.path.join(cls.folder, name)

    def check(self, *args):
        done = subprocess.run([sys.executable, os.path.join(HERE, "check_race_wav.py"), *args, "--frame-ms",
                               "33.333", "--expect", "rolling_sand"], capture_output=True, text=True)
        return done.returncode, done.stdout

    def test_every_start_is_judged_in_the_mix_less_the_race_without_them(self):
        code, out = self.check(self.log, self.mix, "--without", self.without_log, self.without)
        self.assertEqual(code, 0, out)
        self.assertIn("3 onsets and 1 fades judged", out)
        self.assertIn("1 found heard in the mix, 2 masked there; 1 more begin under the human's own sounds", out)
        self.assertIn("rises", out)
        self.assertIn("the starts found over silence begin 0 ms from their logged times (median of 3)", out)

    def test_in_the_mix_alone_the_masked_starts_fail(self):
        code, out = self.check(self.log, self.mix)
        self.assertEqual(code, 1, out)
        self.assertIn("FAILED: ground at 1.000 s", out)

    def test_a_start_logged_but_not_in_the_mix_fails_wherever_it_falls(self):
        # Under the others' bed (masked in the mix), in silence, and under the human's own rolling.
        for missing in (3.0, 7.0, 9.2):
            with self.subTest(missing=missing):
                mix = self.path("missing.wav")
                write_mix(mix, knocks=[at for at in KNOCKS if at != missing])
                code, out = self.check(self.log, mix, "--without", self.without_log, self.without)
                self.assertEqual(code, 1, out)
                self.assertIn("FAILED: ground at %.3f s" % missing, out)

    def test_a_rolling_loop_that_does_not_fade_in_fails(self):
        mix = self.path("unfaded.wav")
        write_mix(mix, faded=False)
        code, out = self.check(self.log, mix, "--without", self.without_log, self.without)
        self.assertEqual(code, 1, out)
        self.assertIn("FAILED: rolling_sand at 8.000 s", out)

    def test_the_race_without_the_human_sounds_must_be_the_same_race(self):
        other = self.path("other.log")
        write_log(other, human=False, ai_at=0.6)
        code, out = self.check(self.log, self.mix, "--without", other, self.without)
        self.assertEqual(code, 1, out)
        self.assertIn("not the same race", out)

    def test_starts_logged_a_frame_from_where_the_mix_has_them_fail(self):
        # A frame late, as a log taking the frame's time while the mix is an update behind; and a frame early.
        for late, told in ((0.0333, "-35 ms"), (-0.0333, "30 ms")):
            with self.subTest(late=late):
                log = self.path("late.log")
                write_log(log, late=late)
                code, out = self.check(log, self.mix, "--without", self.without_log, self.without)
                self.assertEqual(code, 1, out)
                self.assertIn("FAILED: the starts found over silence begin %s from their logged times" % told, out)

    def test_the_fade_lasts_a_third_of_a_second_whatever_the_frame(self):
        for frame_ms in (16.667, 33.333, 50.0):
            self.assertAlmostEqual(check_race_wav.fade_seconds(frame_ms), FADE, places=6)


if __name__ == "__main__":
    unittest.main()
