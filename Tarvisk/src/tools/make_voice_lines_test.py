#!/usr/bin/env python3
"""The announcer's lines as make_voice_lines.py speaks them and SoundMediaGenerator packs them: every line levelled
to one loudness, speech in the speech band, the same bytes each run, and the bank generator refusing a folder with
a line missing or in the wrong format.

Usage: make_voice_lines_test.py <SoundMediaGenerator>
"""
import filecmp
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_voice_lines  # noqa: E402

SCRIPT = os.path.join(HERE, "make_voice_lines.py")
GENERATOR = None


def read(path):
    with open(path, "rb") as f:
        return f.read()


def rms_db(wav, *effects):
    text = subprocess.run(["sox", wav, "-n", *effects, "stat"], capture_output=True, text=True, check=True).stderr
    return 20.0 * math.log10(max(float(re.search(r"RMS\s+amplitude:\s+(\S+)", text).group(1)), 1e-12))


class VoiceLinesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        done = subprocess.run([sys.executable, SCRIPT, cls.folder], capture_output=True, text=True)
        if done.returncode != 0:
            shutil.rmtree(cls.folder)
            raise AssertionError("make_voice_lines.py failed: " + done.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def scratch(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        return folder

    def test_every_line_is_speech_at_one_loudness(self):
        for name, text in make_voice_lines.LINES:
            with self.subTest(name):
                wav = os.path.join(self.folder, name + ".wav")
                info = subprocess.run(["soxi", wav], capture_output=True, text=True, check=True).stdout
                self.assertRegex(info, r"Channels\s*:\s*1\b")
                self.assertRegex(info, r"Sample Rate\s*:\s*48000\b")
                seconds = float(subprocess.run(["soxi", "-D", wav], capture_output=True, text=True).stdout)
                # A spoken word or few: neither a click nor a ramble.
                self.assertGreater(seconds, 0.2)
                self.assertLess(seconds, 4.0)
                level = rms_db(wav)
                self.assertLess(abs(level - make_voice_lines.TARGET_RMS_DB), make_voice_lines.LEVEL_TOLERANCE_DB)
                # A voice's energy lies much in the telephone band (its voiced fundamental under it), little under
                # 120 Hz; a hum or a tone outside the band would not pass both.
                self.assertGreater(rms_db(wav, "sinc", "300-3400"), level - 6.0)
                self.assertLess(rms_db(wav, "sinc", "-120"), level - 10.0)

    def test_the_same_bytes_come_out_of_every_run(self):
        again = self.scratch()
        subprocess.run([sys.executable, SCRIPT, again], check=True, capture_output=True)
        names = [name + ".wav" for name, _ in make_voice_lines.LINES]
        match, mismatch, errors = filecmp.cmpfiles(self.folder, again, names, shallow=False)
        self.assertEqual((mismatch, errors), ([], []))

    def test_bad_arguments_are_refused(self):
        for args in ([], ["a", "b"], [""]):
            with self.subTest(args=args):
                done = subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)
                self.assertEqual(done.returncode, 2)
                self.assertIn("Usage", done.stderr)

    def run_generator(self, voices):
        out = self.scratch()
        banks = [os.path.join(out, n + ".soundbank") for n in ("zod", "music", "announcer", "race", "yard")]
        done = subprocess.run([GENERATOR, *banks, voices], capture_output=True, text=True)
        return done, banks

    def test_the_bank_generator_packs_the_lines(self):
        done, banks = self.run_generator(self.folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        race = read(banks[3])
        for name in ("vo_last_lap", "vo_place_1", "vo_place_8", "vo_count_go"):
            self.assertIn(read(os.path.join(self.folder, name + ".wav")), race, name)
        self.assertIn(read(os.path.join(self.folder, "post_race_1st.wav")), read(banks[2]))

    def test_the_bank_generator_refuses_a_bad_folder(self):
        missing = self.scratch()
        stereo = self.scratch()
        broken = self.scratch()
        for folder in (missing, stereo, broken):
            for name, _ in make_voice_lines.LINES:
                shutil.copy(os.path.join(self.folder, name + ".wav"), folder)
        os.remove(os.path.join(missing, "vo_place_5.wav"))
        subprocess.run(["sox", os.path.join(self.folder, "vo_last_lap.wav"), "-c", "2",
                        os.path.join(stereo, "vo_last_lap.wav")], check=True)
        with open(os.path.join(broken, "Race_2nd.wav"), "wb") as f:
            f.write(b"RIFF\x10\x00\x00\x00WAVEnot a sound")
        cases = [(missing, "vo_place_5.wav"), (stereo, "a voice line is mono"), (broken, "Race_2nd.wav is no sound")]
        for folder, words in cases:
            with self.subTest(words):
                done, _ = self.run_generator(folder)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(words, done.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    GENERATOR = sys.argv.pop(1)
    unittest.main()
