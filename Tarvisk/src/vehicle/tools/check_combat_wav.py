#!/usr/bin/env python3
"""Checks the fight's mix against the body and seat sounds the fight logged.

sox, not our code, measures the mix: the RMS level of 20 ms windows of the
WAV (sox's `stat`), once as it is and once high-passed at 2 kHz, above the
cars' engine loops, whose harmonics end well below it, so that a knock of
noise is heard over engines running next to the listener. For each logged
start at t, the floor is the median level of the windows from t - 240 ms to
t - 40 ms; the sound is found when, in either measurement, a window starting
within 40 ms of t is at least 12 dB over that floor (a floor under SILENT_RMS
counts as SILENT_RMS). Every logged start must be found, and each sound of
EXPECTED must have been logged at least once: the turret's first weapon sync,
B's chassis knocks, the crash and the scrape, the sparks under the gatlings'
fire, and A's turret switching to its rockets with its locking and locked tones.

The sparks start amid the rounds' own fire and hits, which bury their onset;
they are judged by what they hold instead: their beeps' band (2.8 to 3.2 kHz)
over the 800 ms ending 400 ms before their logged end (the fire is over by
then, the sparks still sound) must stand at least 12 dB over the same band
from 100 to 400 ms after that end. The file's "<name> stops <t>" lines give
the ends; they are not judged themselves.

Usage: check_combat_wav.py <car_combat_sounds.txt> <car_combat.wav>
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sound", "tools"))
from sox_levels import onset, rms_db, seconds  # noqa: E402

HIGH_PASS_HZ = 2000
# The mix as it is, then high-passed above the engines.
FORMS = (("remix", "1,2"), ("remix", "1,2", "sinc", "%d" % HIGH_PASS_HZ))

EXPECTED = ["turret switch_0", "B chassis", "B crash", "B scrape_terrain", "B sparks", "turret switch_3",
            "turret homing", "turret lock"]
# Loops judged by the band they hold up to their end, not by their onset.
HELD = {"B sparks": ("2800-3200", 0.8, 0.4)}
HELD_AFTER = (0.1, 0.3)
OVER_DB = 12.0


def held(wav, name, at, stop, total):
    """(ok, text) for a loop that started at `at` and ended at `stop`, by its band before and after the end."""
    band, span, gap = HELD[name]
    if stop is None:
        return False, "never ended in the mix"
    if stop - span - gap < at or stop + HELD_AFTER[0] + HELD_AFTER[1] > total:
        return False, "ended at %.3f s, too soon after its start or too near the mix's end" % stop
    effects = ("remix", "1,2", "sinc", band)
    during = rms_db(wav, stop - gap - span, span, *effects)
    after = rms_db(wav, stop + HELD_AFTER[0], HELD_AFTER[1], *effects)
    return during >= after + OVER_DB, "%s Hz at %.1f dB before its end at %.3f s, %.1f dB after it" % (
        band, during, stop, after)


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    starts = []
    stops = []
    with open(argv[1]) as log:
        for line in log:
            parts = line.split()
            if len(parts) >= 3 and parts[-2] == "stops":
                stops.append((" ".join(parts[:-2]), float(parts[-1])))
            elif len(parts) >= 2:
                starts.append((" ".join(parts[:-1]), float(parts[-1])))
    if not starts:
        print("no sound starts logged")
        return 1
    total = seconds(argv[2])
    failed = 0
    logged = set(name for name, _ in starts)
    for name in EXPECTED:
        if name not in logged:
            print("%-28s never started" % name)
            failed += 1
    for name, at in starts:
        if name in HELD:
            stop = min((t for n, t in stops if n == name and t > at), default=None)
            ok, text = held(argv[2], name, at, stop, total)
            print("%-28s at %7.3f s: %s: %s" % (name, at, text, "held" if ok else "NOT HELD"))
            failed += 0 if ok else 1
            continue
        ok, floor, best = onset(argv[2], at, total, FORMS)
        print("%-28s at %7.3f s: floor %.4f, loudest near it %.4f: %s" % (name, at, floor, best,
                                                                          "found" if ok else "NOT FOUND"))
        failed += 0 if ok else 1
    missing = len([name for name in EXPECTED if name not in logged])
    print("%d of %d starts found in the mix, %d expected sounds never started" %
          (len(starts) - (failed - missing), len(starts), missing))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
