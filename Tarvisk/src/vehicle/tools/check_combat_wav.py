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
import statistics
import subprocess
import sys

WINDOW = 0.020
TOLERANCE = 0.040
FLOOR_SPAN = 0.200
OVER_DB = 12.0
SILENT_RMS = 1e-4


HIGH_PASS_HZ = 2000

EXPECTED = ["turret switch_0", "B chassis", "B crash", "B scrape_terrain", "turret switch_3", "turret homing",
            "turret lock"]


def rms(wav, start, seconds, high_pass):
    effects = ["trim", "%.4f" % start, "%.4f" % seconds, "remix", "1,2"]
    if high_pass:
        effects += ["sinc", "%d" % HIGH_PASS_HZ]
    out = subprocess.run(["sox", wav, "-n"] + effects + ["stat"], capture_output=True, text=True)
    for line in out.stderr.splitlines():
        if line.startswith("RMS     amplitude:"):
            return float(line.split(":")[1])
    return 0.0


def length(wav):
    return float(subprocess.run(["soxi", "-D", wav], capture_output=True, text=True, check=True).stdout)


def windows(wav, begin, end, high_pass):
    levels = []
    t = max(0.0, begin)
    while t + WINDOW <= end + 1e-9:
        levels.append(rms(wav, t, WINDOW, high_pass))
        t += WINDOW
    return levels


def found(wav, at, total):
    result = (False, 0.0, 0.0)
    for high_pass in (False, True):
        floor_windows = windows(wav, at - TOLERANCE - FLOOR_SPAN, at - TOLERANCE, high_pass)
        floor = max(statistics.median(floor_windows) if floor_windows else 0.0, SILENT_RMS)
        best = max(windows(wav, at - TOLERANCE, min(total, at + TOLERANCE + WINDOW), high_pass) or [0.0])
        result = (best >= floor * 10.0 ** (OVER_DB / 20.0), floor, best)
        if result[0]:
            return result
    return result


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
    total = length(argv[2])
    failed = 0
    logged = set(name for name, _ in starts)
    for name in EXPECTED:
        if name not in logged:
            print("%-28s never started" % name)
            failed += 1
    for name, at in starts:
        ok, floor, best = found(argv[2], at, total)
        print("%-28s at %7.3f s: floor %.4f, loudest near it %.4f: %s" % (name, at, floor, best,
                                                                          "found" if ok else "NOT FOUND"))
        failed += 0 if ok else 1
    missing = len([name for name in EXPECTED if name not in logged])
    print("%d of %d starts found in the mix, %d expected sounds never started" %
          (len(starts) - (failed - missing), len(starts), missing))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
