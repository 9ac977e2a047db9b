#!/usr/bin/env python3
"""Checks the laps, finishes and places the whole game logged in a race against
those computed from the car positions it logged crossing the start gate, as
the race program's check does with its own files.

Usage: check_run_laps.py <run log> <frame length in seconds>

The log's race lines: "RaceTrack: start gate from (x1, z1) to (x2, z2)", then
each frame "RaceTrack: cars at <t> s: <name>=(x, z); <name>=(x, z) ...", and
"RaceTrack: <name> lap <n> in <lap time> s at <t> s, place <p>". Times count
from the race start.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import check_race_laps  # noqa: E402

NUMBER = r"(-?[0-9.]+)"
GATE = re.compile(r"RaceTrack: start gate from \(%s, %s\) to \(%s, %s\)$" % ((NUMBER,) * 4))
CARS = re.compile(r"RaceTrack: cars at %s s:(.*)$" % NUMBER)
CAR = re.compile(r"^ ?(.+)=\(%s, %s\)$" % (NUMBER, NUMBER))
LAP = re.compile(r"RaceTrack: (.+) lap ([0-9]+) in %s s at %s s, place ([0-9]+)$" % (NUMBER, NUMBER))


def read(path):
    gate = None
    paths = {}
    logged = {}
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = GATE.search(line)
            if m:
                x1, z1, x2, z2 = map(float, m.groups())
                gate = ((x1, z1), (x2, z2))
                continue
            m = CARS.search(line)
            if m:
                t = float(m.group(1))
                for entry in m.group(2).split(";"):
                    c = CAR.match(entry)
                    if not c:
                        raise ValueError("a car's place that cannot be read: %r" % entry)
                    paths.setdefault(c.group(1), []).append((t, float(c.group(2)), float(c.group(3))))
                continue
            m = LAP.search(line)
            if m:
                logged.setdefault(m.group(1), []).append(
                    (int(m.group(2)), float(m.group(4)), float(m.group(3)), int(m.group(5))))
    return gate, paths, logged


def main(path, frame):
    try:
        gate, paths, logged = read(path)
    except (OSError, ValueError) as e:
        print("FAILED: %s" % e)
        return 1
    return check_race_laps.check(gate, 0.0, paths, logged, frame)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], float(sys.argv[2])))
