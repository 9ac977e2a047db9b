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
        # An engine-like rumble under 200 Hz and a faint hiss the whole way, and from LINE_AT a second's sweep through the band: the
        # "line", kept as the voice folder's vo_last_lap; vo_place_1 is another sweep, never played.
        self.voices = os.path.join(self.folder, "voices")
        os.mkdir(self.voices)
        line = os.path.join(self.voices, "vo_last_lap.wav")
        sox("-n", "-r", "48000", "-c", "1", "-b", "16", line, "synth", "1", "sine", "600-3000", "gain", "-20")
        sox("-n", "-r", "48000", "-c", "1", "-b", "16", os.path.join(self.voices, "vo_place_1.wav"), "synth", "1",
            "sine", "3000-900", "gain", "-20")
        hiss = os.path.join(self.folder, "hiss.wav")
        sox("-n", "-r", "48000", "-c", "2", "-b", "16", floor, "synth", "6", "sine", "90", "sine", "140", "gain", "-12")
        sox("-n", "-r", "48000", "-c", "2", "-b", "16", hiss, "synth", "6", "whitenoise", "gain", "-50")
        sox(line, "-c", "2", burst, "pad", str(LINE_AT), "2")
        sox("-m", floor, hiss, burst, self.wav)
        self.project = os.path.join(self.folder, "race.soundproject")
        with open(self.project, "w") as f:
            f.write('<soundproject name="race"><group name="hud">'
                    '<event name="vo_last_lap" sound="vo_last_lap"/><event name="1st" sound="vo_place_1"/>'
                    '</group></soundproject>')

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

    def test_the_line_itself_is_found_where_it_was_logged(self):
        voices = dict(voices=self.voices, project=self.project)
        self.assertEqual(check_voice_wav.check(self.log((LINE_AT, "vo_last_lap")), self.wav, [], **voices), [])
        cases = [
            ("another line logged where this one plays", self.log((LINE_AT, "1st")), "not in the mix"),
            ("the line logged a quarter second early", self.log((LINE_AT - 0.25, "vo_last_lap")), "not in the mix"),
            ("a line with no spoken file", self.log((LINE_AT, "2nd")), "no spoken line"),
        ]
        for title, log, words in cases:
            with self.subTest(title):
                faults = check_voice_wav.check(log, self.wav, [], **voices)
                self.assertTrue(any(words in fault for fault in faults), faults)

    def test_the_command_line_fails_on_a_fault_and_on_bad_arguments(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_voice_wav.py")
        good = subprocess.run([sys.executable, script, self.log((LINE_AT, "1st")), self.wav, "--expect", "1st"],
                              capture_output=True, text=True)
        self.assertEqual(good.returncode, 0, good.stdout)
        bad = subprocess.run([sys.executable, script, self.log((1.0, "1st")), self.wav], capture_output=True, text=True)
        self.assertEqual(bad.returncode, 1, bad.stdout)
        for args in ([self.wav, "--expect"], [self.wav, self.wav, "--voices", self.voices]):
            with self.subTest(args=args):
                usage = subprocess.run([sys.executable, script, *args], capture_output=True, text=True)
                self.assertEqual(usage.returncode, 2)


if __name__ == "__main__":
    unittest.main()
