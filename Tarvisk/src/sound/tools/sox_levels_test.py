#!/usr/bin/env python3
"""The sound checks' sox helpers on mixes made by sox itself: a second of silence, then half a second of a
1 kHz tone at half scale, then a second of a quiet hum with a knock of noise in it."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sox_levels  # noqa: E402

RATE = 48000


class SoxLevelsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="sox_levels_")
        cls.wav = os.path.join(cls.folder, "mix.wav")
        parts = []
        for i, effect in enumerate((["trim", "0", "1"], ["synth", "0.5", "sine", "1000", "vol", "0.5"],
                                    ["synth", "1", "sine", "100", "vol", "0.01"])):
            part = os.path.join(cls.folder, "part%d.wav" % i)
            subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", part] + effect, check=True)
            parts.append(part)
        knock = os.path.join(cls.folder, "knock.wav")
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", knock, "synth", "0.05", "whitenoise", "vol", "0.3",
                        "pad", "2.1", "0"], check=True)
        joined = os.path.join(cls.folder, "joined.wav")
        subprocess.run(["sox"] + parts + [joined], check=True)
        subprocess.run(["sox", "-m", "-v", "1", joined, "-v", "1", knock, cls.wav], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_levels_of_silence_and_tone_by_seconds_and_by_samples(self):
        self.assertLess(sox_levels.rms(self.wav, 0.2, 0.5), sox_levels.SILENT_RMS)
        tone = sox_levels.rms(self.wav, 1.1, 0.3, "remix", "1")
        self.assertAlmostEqual(tone, 0.5 / 2 ** 0.5, delta=0.01)
        self.assertAlmostEqual(sox_levels.rms(self.wav, int(1.1 * RATE), int(0.3 * RATE), "remix", "1"), tone,
                               delta=1e-3)
        self.assertAlmostEqual(sox_levels.rms_db(self.wav, 1.1, 0.3, "remix", "1"), -9.03, delta=0.2)
        self.assertAlmostEqual(sox_levels.seconds(self.wav), 2.5, delta=0.01)

    def test_an_onset_is_found_where_it_begins_and_nowhere_else(self):
        total = sox_levels.seconds(self.wav)
        cases = [(1.0, True), (1.03, True), (0.5, False), (1.25, False), (1.55, False)]
        for at, expected in cases:
            found, floor, best = sox_levels.onset(self.wav, at, total)
            self.assertEqual(found, expected, "at %.2f s: floor %.4f, best %.4f" % (at, floor, best))

    def test_a_knock_over_a_hum_is_found_in_the_filtered_form(self):
        total = sox_levels.seconds(self.wav)
        self.assertTrue(sox_levels.onset(self.wav, 2.1, total, (("remix", "1"), ("remix", "1", "sinc", "2000")))[0])

    def test_a_sox_failure_raises(self):
        with self.assertRaises(RuntimeError):
            sox_levels.rms(os.path.join(self.folder, "missing.wav"), 0.0, 0.1)


if __name__ == "__main__":
    unittest.main()
