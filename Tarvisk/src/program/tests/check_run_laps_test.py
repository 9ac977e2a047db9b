#!/usr/bin/env python3
"""The whole game's lap check on small run logs: two cars round a square, the
start gate across the first side; logs that agree pass, and each way a log can
lie about a lap, a place or a position is caught."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_run_laps  # noqa: E402
from check_race_laps import check as check_laps  # noqa: E402

FRAME = 0.1
GATE = "[TarviskRaceTrackManager::logPositions]\tRaceTrack: start gate from (0.000, -2.000) to (0.000, 2.000)"
# Each frame's places: Ada crosses the gate (x = 0) at frames 2, 6 and 10, Bo at frames 3 and 11.
ADA = [(-1, 0), (-0.5, 0), (0.5, 0), (5, 5), (-5, 5), (-1, 0), (0.5, 0), (5, 5), (-5, 5), (-1, 0), (0.5, 0)]
BO = [(-1.5, 0), (-1, 0), (-0.5, 0), (0.5, 0), (5, 5), (5, 6), (-5, 5), (-5, 6), (-3, 0), (-1, 0), (-0.5, 0),
      (0.5, 0)]
# A third car, when asked for, crosses at frames 1 and 5 and then stops past the gate: one lap of two, done
# before Ada's first.
CY = [(-0.5, 0), (0.5, 0), (5, 5), (-5, 5), (-1, 0), (0.5, 0)] + [(5, 5)] * 6


def cars(frame, third=False):
    entries = []
    for name, path in (("Ada", ADA), ("Bo", BO)) + ((("Cy", CY),) if third else ()):
        if frame < len(path):
            entries.append("%s=(%.3f, %.3f)" % (name, path[frame][0], path[frame][1]))
    return "[TarviskRaceTrackManager::logPositions]\tRaceTrack: cars at %.3f s: %s" % (frame * FRAME,
                                                                                     "; ".join(entries))


def lap(name, n, lap_time, at, place):
    return "[TarviskRaceTrackManager::logLaps]\tRaceTrack: %s lap %d in %.2f s at %.2f s, place %d" % (
        name, n, lap_time, at, place)


def run_log(laps, positions=True, gate=True, third=False):
    lines = [GATE] if gate else []
    frames = max(len(ADA), len(BO))
    for f in range(frames):
        if positions:
            lines.append(cars(f, third))
        lines += [text for at, text in laps if at == f]
    return "\n".join(lines) + "\n"


GOOD = [(6, lap("Ada", 1, 0.6, 0.6, 1)), (10, lap("Ada", 2, 0.4, 1.0, 1)), (11, lap("Bo", 1, 1.1, 1.1, 2))]
# With Cy: leading when it ends its one lap, last behind the finisher and Bo, past the gate, at Bo's.
UNFINISHED = [(5, lap("Cy", 1, 0.5, 0.5, 1)), (6, lap("Ada", 1, 0.6, 0.6, 2)), (10, lap("Ada", 2, 0.4, 1.0, 1)),
              (11, lap("Bo", 1, 1.1, 1.1, 3))]


class CheckRunLapsTest(unittest.TestCase):
    def check(self, text):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "run.log")
            with open(path, "w") as f:
                f.write(text)
            with contextlib.redirect_stdout(io.StringIO()):
                return check_run_laps.main(path, FRAME)

    def test_laps_and_places_that_follow_the_crossings_pass(self):
        self.assertEqual(self.check(run_log(GOOD)), 0)

    def test_a_car_that_did_not_finish_is_placed_behind_the_finishers_not_by_its_last_crossing(self):
        self.assertEqual(self.check(run_log(UNFINISHED, third=True)), 0)
        cases = {
            "the unfinished car placed behind the car it led": [(5, lap("Cy", 1, 0.5, 0.5, 2))] + UNFINISHED[1:],
            "an unfinished car ahead of a finisher": UNFINISHED[:3] + [(11, lap("Bo", 1, 1.1, 1.1, 1))],
            "the finisher placed behind an unfinished car": UNFINISHED[:2] + [(10, lap("Ada", 2, 0.4, 1.0, 2)),
                                                                              UNFINISHED[3]],
        }
        for name, laps in cases.items():
            with self.subTest(name):
                self.assertEqual(self.check(run_log(laps, third=True)), 1)

    def test_a_lap_counts_only_once_every_gate_was_crossed_in_order(self):
        start = ((0.0, -2.0), (0.0, 2.0))
        # Across the far side: Ada and Cy pass it at z = 5, Bo wide of it at z = 5.5.
        far = ((0.0, 4.5), (0.0, 5.2))
        paths = {name: [(f * FRAME, x, z) for f, (x, z) in enumerate(path)]
                 for name, path in (("Ada", ADA), ("Bo", BO), ("Cy", CY))}

        def logged(laps):
            out = {}
            for _, text in laps:
                name, n, lap_time, at, place = check_run_laps.LAP.search(text).groups()
                out.setdefault(name, []).append((int(n), float(at), float(lap_time), int(place)))
            return out

        def verdict(laps, gates):
            with contextlib.redirect_stdout(io.StringIO()):
                return check_laps(start, 0.0, paths, logged(laps), FRAME, gates=gates)

        self.assertEqual(verdict(UNFINISHED, [start]), 0)
        self.assertEqual(verdict(UNFINISHED[:3], [start, far]), 0)
        cases = {
            "a lap logged for a car that went wide of a gate": (UNFINISHED, [start, far]),
            "a lap the crossings give left unlogged": (UNFINISHED[:3], [start]),
            "no lap logged for a car that did one": (UNFINISHED[1:], [start]),
        }
        for name, (laps, gates) in cases.items():
            with self.subTest(name):
                self.assertEqual(verdict(laps, gates), 1)

    def test_each_lying_log_fails(self):
        cases = {
            "a lap two frames late": [GOOD[0], (10, lap("Ada", 2, 0.6, 1.2, 1)), GOOD[2]],
            "a lap time that is not the crossings'": [GOOD[0], (10, lap("Ada", 2, 0.9, 1.0, 1)), GOOD[2]],
            "places swapped": [GOOD[0], (10, lap("Ada", 2, 0.4, 1.0, 2)), (11, lap("Bo", 1, 1.1, 1.1, 1))],
            "a lap no crossing gives": GOOD + [(11, lap("Bo", 2, 0.1, 1.1, 2))],
        }
        for name, laps in cases.items():
            with self.subTest(name):
                self.assertEqual(self.check(run_log(laps)), 1)

    def test_a_log_without_a_race_or_with_an_unreadable_place_fails(self):
        self.assertEqual(self.check(run_log(GOOD, positions=False)), 1)
        self.assertEqual(self.check(run_log(GOOD, gate=False)), 1)
        damaged = run_log(GOOD).replace("Bo=(", "Bo(", 1)
        self.assertEqual(self.check(damaged), 1)


if __name__ == "__main__":
    unittest.main()
