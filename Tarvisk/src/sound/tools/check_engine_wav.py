#!/usr/bin/env python3
"""Checks a recorded race mix against the player's engine as the game logged it.

sox, not our code, measures the mix: for every logged second it band-passes
0.5 s of the WAV around the engine's expected fundamental and the upward zero
crossings of what passes give the pitch. The expected fundamental is that of
the shipped engine loop (110 Hz) under its "rpm" pitch curve (raw pitch
-0.125 at 0 to 0.25 at 8000, four octaves per unit) at the logged "rpm".
Most seconds must agree within 3 %, and wherever the logged rpm falls (a
shift) the measured pitch must fall too. A second in which the engine is not
heard (the game holds the cars' sound while the grid waits for the start key,
the menu's music playing on) has no pitch to measure and is left out: the mix
is silent there, or nothing sounds within 15 % of the expected fundamental; at
least MIN_JUDGED seconds must sound.

Usage: check_engine_wav.py <run.log> <mix.wav> [--table]
"""
import re
import subprocess
import sys

from sox_levels import rms, seconds

LOOP_HZ = 110.0
PITCH_AT_REST, PITCH_AT_MAX, CURVE_MAX = -0.125, 0.25, 8000.0
TOLERANCE = 0.03
AGREEING = 0.8
SILENT_RMS = 1e-4
# Under this in the engine's band (60 dB under full scale) the engine is not heard, whatever else plays.
ENGINE_SILENT_RMS = 1e-3
MIN_JUDGED = 8
START = re.compile(r"the sound mix starts at (-?\d+\.\d+) s")
ENGINE = re.compile(r"engine sound at (-?\d+\.\d+) s: engine (-?\d+\.\d+) gear (-?\d+) rpm (-?\d+\.\d+) load")


def expected_hz(rpm):
    share = min(max(rpm / CURVE_MAX, 0.0), 1.0)
    return LOOP_HZ * 2.0 ** (4.0 * (PITCH_AT_REST + (PITCH_AT_MAX - PITCH_AT_REST) * share))


def measured_hz(wav, start, seconds, near):
    pad = 0.25
    begin = max(0.0, start - pad)
    out = subprocess.run(
        ["sox", wav, "-t", "dat", "-", "trim", "%.4f" % begin, "%.4f" % (seconds + (start - begin) + pad),
         "remix", "1", "sinc", "-t", "5", "%.0f-%.0f" % (0.85 * near, 1.18 * near)],
        capture_output=True, text=True, check=True).stdout
    first = last = None
    crossings = 0
    previous = 0.0
    for line in out.splitlines():
        if line.startswith(";"):
            continue
        parts = line.split()
        if len(parts) < 2:
            continue
        t, v = float(parts[0]) + begin, float(parts[1])
        if start < t < start + seconds and previous < 0.0 <= v:
            when = t
            first = when if first is None else first
            last = when
            crossings += 1
        previous = v
    if crossings < 2 or last <= first:
        return -1.0
    return (crossings - 1) / (last - first)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    log, wav = sys.argv[1], sys.argv[2]
    start = None
    samples = []
    with open(log, errors="replace") as f:
        for line in f:
            m = START.search(line)
            if m and start is None:
                start = float(m.group(1))
            m = ENGINE.search(line)
            if m:
                samples.append((float(m.group(1)), int(m.group(3)), float(m.group(4))))
    if start is None or not samples:
        print("the log holds no mix start or no engine lines")
        return 1
    length = seconds(wav)
    rows = []
    silent = 0
    for at, gear, rpm in samples:
        t = at - start
        if t < 0.25 or t + 0.25 > length:
            continue
        if rms(wav, t - 0.25, 0.5, "remix", "1") < SILENT_RMS:
            silent += 1
            continue
        want = expected_hz(rpm)
        if rms(wav, t - 0.25, 0.5, "remix", "1", "sinc", "-t", "5",
               "%.0f-%.0f" % (0.85 * want, 1.18 * want)) < ENGINE_SILENT_RMS:
            silent += 1
            continue
        got = measured_hz(wav, t - 0.25, 0.5, want)
        rows.append((t, gear, rpm, want, got))
    if len(rows) < MIN_JUDGED:
        print("only %d logged seconds inside the recording sound (%d silent)" % (len(rows), silent))
        return 1
    agree = [r for r in rows if r[4] > 0 and abs(r[4] - r[3]) <= TOLERANCE * r[3]]
    falls_ok = True
    for a, b in zip(rows, rows[1:]):
        if b[2] < a[2] * 0.95 and b[1] != a[1]:
            if not (b[4] > 0 and a[4] > 0 and b[4] < a[4]):
                falls_ok = False
                print("at %.1f s the logged rpm falls (%.0f to %.0f) but the measured pitch does not (%.1f to %.1f Hz)"
                      % (b[0], a[2], b[2], a[4], b[4]))
    if "--table" in sys.argv:
        for t, gear, rpm, want, got in rows:
            print("%7.1f s gear %d rpm %6.0f expected %6.1f Hz measured %6.1f Hz" % (t, gear, rpm, want, got))
    share = len(agree) / len(rows)
    print("%d of %d seconds within 3 %% (%.0f %%), %d silent seconds left out" % (len(agree), len(rows),
                                                                                100.0 * share, silent))
    return 0 if share >= AGREEING and falls_ok else 1


if __name__ == "__main__":
    sys.exit(main())
