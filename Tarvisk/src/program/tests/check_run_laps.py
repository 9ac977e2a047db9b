#!/usr/bin/env python3
"""Checks the laps, finishes and places the whole game logged in a race against
those computed from the car positions it logged crossing the start gate, as
the race program's check does with its own files.

Usage: check_run_laps.py <run log> <frame length in seconds> [<race file>]

With the race file every gate of its race counts: a lap ends only once the car
crossed every gate in order. The race file's start gate must be the logged one.

The log's race lines: "RaceTrack: start gate from (x1, z1) to (x2, z2)", then
each frame "RaceTrack: cars at <t> s: <name>=(x, z); <name>=(x, z) ...", and
"RaceTrack: <name> lap <n> in <lap time> s at <t> s, place <p>". Times count
from the race start.
"""
import os
import re
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_race_laps  # noqa: E402
import decode_race_file  # noqa: E402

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


def race_gates(path):
    """The posts (x, z) of every gate of the race file's one race, in track order."""
    with open(path, "rb") as f:
        data = f.read()
    races = [decode_race_file.race(body) for _, body in decode_race_file.blocks(data)]
    if len(races) != 1:
        raise ValueError("%s holds %d races, not one" % (path, len(races)))
    return [((g[0][0], g[0][2]), (g[0][3], g[0][5])) for g in races[0][2]]


def main(path, frame, race=None):
    try:
        gate, paths, logged = read(path)
        gates = race_gates(race) if race else None
    except (OSError, ValueError, AssertionError, struct.error) as e:
        print("FAILED: %s" % e)
        return 1
    if gates and (gate is None or any(abs(a - b) > 1e-3 for a, b in zip(sum(gates[0], ()), sum(gate, ())))):
        print("FAILED: the race file's start gate %s is not the logged one %s" % (gates[0], gate))
        return 1
    return check_race_laps.check(gate, 0.0, paths, logged, frame, gates=gates)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], float(sys.argv[2]), sys.argv[3] if len(sys.argv) == 4 else None))
