#!/usr/bin/env python3
"""The fight's mix check on small mixes made by sox: a quiet hum with a knock of noise at each logged start, a
second of loud noise (the gatlings' fire) from 2.0 s, and, in one mix, the sparks' 3 kHz tone from 2.5 s to 5.0 s;
the other mix has no tone at all. Logs that agree with the first mix pass; the silent sparks, sparks that never
started and sparks whose end is missing fail."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_combat_wav  # noqa: E402

RATE = 48000
LENGTH = 7.0
SPARKS_START, SPARKS_STOP = 2.5, 5.0
# One knock per expected onset, each with a quiet stretch before it.
KNOCKS = dict(zip([n for n in check_combat_wav.EXPECTED if n != "B sparks"], [0.5, 0.8, 1.1, 1.4, 5.6, 5.9, 6.2]))


def make(folder, name, parts):
    """A stereo mix of LENGTH seconds: the parts (sox synth arguments, start) mixed over a quiet hum."""
    files = []
    for i, (synth, at) in enumerate(parts):
        part = os.path.join(folder, "%s_%d.wav" % (name, i))
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", part, "synth"] + synth + ["pad", str(at), "0"],
                       check=True)
        files.append(part)
    hum = os.path.join(folder, name + "_hum.wav")
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", hum, "synth", str(LENGTH), "sine", "100", "vol", "0.01"],
                   check=True)
    wav = os.path.join(folder, name + ".wav")
    args = ["sox", "-m", "-v", "1", hum]
    for f in files:
        args += ["-v", "1", f]
    subprocess.run(args + [wav, "trim", "0", str(LENGTH)], check=True)
    return wav


class CheckCombatWavTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="check_combat_wav_")
        knocks = [(["0.05", "whitenoise", "vol", "0.3"], at) for at in KNOCKS.values()]
        fire = (["1.0", "whitenoise", "vol", "0.3"], 2.0)
        tone = (["%.1f" % (SPARKS_STOP - SPARKS_START), "sine", "3000", "vol", "0.2"], SPARKS_START)
        cls.with_sparks = make(cls.folder, "sparks", knocks + [fire, tone])
        cls.silent_sparks = make(cls.folder, "silent", knocks + [fire])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_check(self, wav, sparks_lines):
        log = os.path.join(self.folder, "sounds.txt")
        with open(log, "w") as f:
            for name, at in KNOCKS.items():
                f.write("%s %.3f\n%s stops %.3f\n" % (name, at, name, at + 0.05))
            f.writelines(sparks_lines)
        with open(os.devnull, "w") as quiet:
            saved, sys.stdout = sys.stdout, quiet
            try:
                return check_combat_wav.main(["check_combat_wav.py", log, wav])
            finally:
                sys.stdout = saved
                os.remove(log)

    def test_logs_that_agree_pass_and_others_fail(self):
        started = "B sparks %.3f\n" % SPARKS_START
        ended = "B sparks stops %.3f\n" % SPARKS_STOP
        cases = [
            ("sparks heard up to their end", self.with_sparks, [started, ended], 0),
            ("sparks logged but silent", self.silent_sparks, [started, ended], 1),
            ("sparks never started", self.with_sparks, [], 1),
            ("sparks never ended", self.with_sparks, [started], 1),
            ("an end logged too soon after the start", self.with_sparks, [started, "B sparks stops 3.0\n"], 1),
        ]
        for what, wav, lines, expected in cases:
            self.assertEqual(self.run_check(wav, lines), expected, what)


if __name__ == "__main__":
    unittest.main()
