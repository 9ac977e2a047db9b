#!/usr/bin/env python3
"""check_voice_wav.py on small mixes sox makes: a rumble floor with a tone burst in the speech band where a log says
a line starts, and logs that lie about it."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_voice_wav  # noqa: E402

MIX_START = 100.0
LINE_AT = 3.0


def sox(*args):
    subprocess.run(["sox", *args], check=True, capture_output=True)


class CheckVoiceWavTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        floor = os.path.join(self.folder, "floor.wav")
        burst = os.path.join(self.folder, "burst.wav")
        self.wav = os.path.join(self.folder, "mix.wav")
        # An engine-like rumble under 200 Hz the whole way, and from LINE_AT a second of tones inside the band.
        sox("-n", "-r", "48000", "-c", "2", "-b", "16", floor, "synth", "6", "sine", "90", "sine", "140", "gain", "-12")
        sox("-n", "-r", "48000", "-c", "2", "-b", "16", burst, "synth", "1", "sine", "700", "sine", "1800", "gain", "-20",
            "pad", str(LINE_AT), "2")
        sox("-m", floor, burst, self.wav)

    def log(self, *lines, mix=True):
        handle, path = tempfile.mkstemp(suffix=".log", dir=self.folder)
        os.close(handle)
        with open(path, "w") as log:
            if mix:
                log.write("[INFO] the sound mix starts at %.3f s\n" % MIX_START)
            for when, name in lines:
                log.write("[INFO]\tvoice-over start at %.3f s: %s\n" % (MIX_START + when, name))
        return path

    def test_a_line_spoken_where_it_was_logged_is_heard(self):
        faults = check_voice_wav.check(self.log((LINE_AT, "vo_last_lap")), self.wav, ["vo_last_lap", "1st|vo_last_lap"])
        self.assertEqual(faults, [])

    def test_faults_are_found(self):
        cases = [
            ("a line logged where the mix holds only the rumble", self.log((1.5, "vo_last_lap")), [], "rises"),
            ("an expected line never logged", self.log((LINE_AT, "vo_last_lap")), ["1st|2nd"], "1st or 2nd"),
            ("a line past the mix's end", self.log((LINE_AT, "vo_last_lap"), (9.0, "2nd")), [], "outside the mix"),
            ("no start of the mix", self.log((LINE_AT, "vo_last_lap"), mix=False), [], "no start of the sound mix"),
        ]
        for title, log, expect, words in cases:
            with self.subTest(title):
                faults = check_voice_wav.check(log, self.wav, expect)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(words, faults[0])

    def test_the_command_line_fails_on_a_fault_and_on_bad_arguments(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_voice_wav.py")
        good = subprocess.run([sys.executable, script, self.log((LINE_AT, "1st")), self.wav, "--expect", "1st"],
                              capture_output=True, text=True)
        self.assertEqual(good.returncode, 0, good.stdout)
        bad = subprocess.run([sys.executable, script, self.log((1.0, "1st")), self.wav], capture_output=True, text=True)
        self.assertEqual(bad.returncode, 1, bad.stdout)
        usage = subprocess.run([sys.executable, script, self.wav, "--expect"], capture_output=True, text=True)
        self.assertEqual(usage.returncode, 2)


if __name__ == "__main__":
    unittest.main()
