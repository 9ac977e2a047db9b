#!/usr/bin/env python3
"""Compares the race's journal of HUD calls with a golden file, as a player
would tell them apart. Each line must match the golden line of its place:

- a gauge line ("viewport V shows at N s: speed S health H ... | Lap | Place |
  Time") has the same second, the same lap and place texts and the same
  counts of specials; speed within 3 km/h, the bars (health, shield, nitro,
  barrel roll) within 3 %, the race time within 0.05 s;
- any other line (a message sent, the message box's text) has the same words
  and whole numbers, and its decimal numbers (times) within 0.05.

On a difference it prints both files as a unified diff, the lines that differ
marked, and fails.

Usage: compare_hud_log.py <golden> <logged>
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_run_log  # noqa: E402

TIME_TOLERANCE = compare_run_log.TOLERANCE
SPEED_TOLERANCE = 3
BAR_TOLERANCE = 3
GAUGES = re.compile(
    r"^VehiclePlayerHUD: viewport (\d+) shows at (\d+) s: speed (-?\d+) health (-?\d+) shield (-?\d+) "
    r"nitro (-?\d+) angel fire (-?\d+) plasma shield (-?\d+) barrel roll (-?\d+) \| (.*) \| (.*) \| (.*)$")
CLOCK = re.compile(r"^(\d+):(\d\d):(\d\d)$")


def clock_seconds(text):
    m = CLOCK.match(text)
    return None if not m else int(m.group(1)) * 60 + int(m.group(2)) + int(m.group(3)) / 100.0


def same_gauges(a, b):
    if not a or not b:
        return False
    want, got = a.groups(), b.groups()
    viewport, second, speed, health, shield, nitro, angel, plasma, roll, lap, place, clock = range(12)
    if any(want[i] != got[i] for i in (viewport, second, angel, plasma, lap, place)):
        return False
    if abs(int(want[speed]) - int(got[speed])) > SPEED_TOLERANCE:
        return False
    if any(abs(int(want[i]) - int(got[i])) > BAR_TOLERANCE for i in (health, shield, nitro, roll)):
        return False
    if want[clock] == got[clock]:
        return True
    t0, t1 = clock_seconds(want[clock]), clock_seconds(got[clock])
    return t0 is not None and t1 is not None and abs(t0 - t1) <= TIME_TOLERANCE + 1e-9


def same(golden, logged):
    g, l = GAUGES.match(golden), GAUGES.match(logged)
    if g or l:
        return same_gauges(g, l)
    return compare_run_log.same(golden, logged)


def main(golden_path, logged_path):
    return compare_run_log.compare_files(golden_path, logged_path, same)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
