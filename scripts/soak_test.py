#!/usr/bin/env python3
"""The soak's verdict on small series of the race stretch (frames 1350 to 2700, a sample every 25): clean ones, level
or as a clean race measured, with bursts and steps, hold; ones that leak 1 KiB a frame climb."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import soak  # noqa: E402

START, END, EVERY = 1350, 2700, 25
LIMIT_MB = 0.5
# A clean race's heap in use after the first lap as a run sampled it, in MB: the effects of the moment.
MEASURED_MB = [
    278.46, 276.49, 277.65, 277.78, 278.49, 279.58, 279.45, 279.86, 281.21, 280.73, 282.19, 280.22, 279.93, 279.93,
    280.47, 280.33, 280.47, 281.84, 280.53, 279.97, 279.99, 281.56, 281.44, 282.17, 282.30, 282.89, 281.38, 281.45,
    280.07, 279.94, 281.20, 281.85, 281.59, 280.55, 279.96, 279.96, 280.62, 280.89, 280.63, 282.01, 282.01, 280.71,
    280.71, 280.67, 280.55, 280.55, 280.69, 280.11, 280.12, 280.25, 280.13, 280.13, 280.14, 280.27
]
KIB_PER_MB = 1e6 / 1024


def series(measured=False, bursts=False, steps=(), leak_kib=0.0):
    """(frame, kB) samples at 280 MB or as measured, with 4 MB on one sample in four, steps (frame, MB) and a
    leak of leak_kib KiB a frame."""
    points = []
    for index, frame in enumerate(range(START, END, EVERY)):
        mb = MEASURED_MB[index] if measured else 280.0
        if bursts and index % 4 == 1:
            mb += 4.0
        mb += sum(height for at, height in steps if frame >= at)
        points.append((frame, mb * KIB_PER_MB + leak_kib * frame))
    return points


def climb(points, first_lap=START, race_end=END):
    return soak.climb_per_thousand(soak.stretch_floors(points, first_lap, race_end, soak.RACE_SETTLE_FRAMES))


class SoakVerdictTest(unittest.TestCase):
    def test_clean_races_hold_with_a_margin(self):
        cases = {
            "level": series(),
            "as measured": series(measured=True),
            "bursts on one sample in four": series(measured=True, bursts=True),
            "a step of 5 MB in the middle": series(measured=True, steps=[(2100, 5.0)]),
            "a step of 5 MB early": series(measured=True, steps=[(1900, 5.0)]),
            "a step of 8 MB late, with bursts": series(bursts=True, steps=[(2400, 8.0)]),
            "5 MB given back in the middle": series(measured=True, steps=[(2100, -5.0)]),
        }
        for name, points in cases.items():
            with self.subTest(name):
                self.assertLess(climb(points), LIMIT_MB / 2)

    def test_a_leak_of_1_kib_a_frame_climbs_over_the_limit(self):
        cases = {
            "on a level": series(leak_kib=1.0),
            "on the measured race": series(measured=True, leak_kib=1.0),
            "under bursts": series(measured=True, bursts=True, leak_kib=1.0),
            "beside a step of 5 MB": series(steps=[(2100, 5.0)], leak_kib=1.0),
            "beside a step of 5 MB and bursts": series(bursts=True, steps=[(1900, 5.0)], leak_kib=1.0),
        }
        for name, points in cases.items():
            with self.subTest(name):
                self.assertGreater(climb(points), 1.5 * LIMIT_MB)

    def test_the_verdict_holds_wherever_the_markers_land(self):
        # A marker is the picture seen last when its line is read: a picture or two either way from run to run.
        clean, leaking = series(measured=True), series(measured=True, leak_kib=1.0)
        for first_lap in (1300, 1325, 1350, 1375):
            for race_end in (2675, 2700, 2725):
                with self.subTest(first_lap=first_lap, race_end=race_end):
                    self.assertLess(climb(clean, first_lap, race_end), LIMIT_MB / 2)
                    self.assertGreater(climb(leaking, first_lap, race_end), 1.5 * LIMIT_MB)

    def test_only_one_step_is_forgiven(self):
        # A leak in lumps: 4 MB every 400 frames.
        staircase = series(measured=True, steps=[(1700, 4.0), (2100, 4.0), (2500, 4.0)])
        self.assertGreater(climb(staircase), LIMIT_MB)

    def test_the_rasteriser_draws_on_the_games_thread(self):
        # Its own threads hold their last frames' triangles, which swing the race's heap by megabytes.
        for caller in ({}, {"LP_NUM_THREADS": "2", "HOME": "/nowhere"}):
            with self.subTest(caller=caller):
                env = soak.game_environment(caller, 12000, 25, "/scratch/frames")
                self.assertEqual(env["LP_NUM_THREADS"], "0")
                self.assertEqual(env["PLATFORM_HEAP_REPORT_FILE"], "/scratch/heap.txt")
                self.assertEqual({k: env[k] for k in caller if k != "LP_NUM_THREADS"},
                                 {k: v for k, v in caller.items() if k != "LP_NUM_THREADS"})


if __name__ == "__main__":
    unittest.main()
