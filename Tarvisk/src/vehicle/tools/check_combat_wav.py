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
B's chassis knocks, the crash and the scrape, and A's turret switching to its
rockets with its locking and locked tones.

Usage: check_combat_wav.py <car_combat_sounds.txt> <car_combat.wav>
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sound", "tools"))
from sox_levels import onset, seconds  # noqa: E402

HIGH_PASS_HZ = 2000
# The mix as it is, then high-passed above the engines.
FORMS = (("remix", "1,2"), ("remix", "1,2", "sinc", "%d" % HIGH_PASS_HZ))

EXPECTED = ["turret switch_0", "B chassis", "B crash", "B scrape_terrain", "turret switch_3", "turret homing",
            "turret lock"]


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    starts = []
    with open(argv[1]) as log:
        for line in log:
            parts = line.split()
            if len(parts) >= 2:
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
