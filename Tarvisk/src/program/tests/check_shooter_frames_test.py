#!/usr/bin/env python3
"""Tests the shooter pictures' check on small logs and pictures of its own: a view going along the road passes;
grass alone, a view that stands still and a log without a race fail, and pictures outside the race are not looked
at."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_shooter_frames  # noqa: E402
from check_run_frames_test import write_png  # noqa: E402

WIDTH, HEIGHT = 160, 90
GRASS, ROAD, SKY, WALL = (70, 160, 60), (110, 110, 115), (150, 190, 230), (180, 170, 140)


def states(playing=100, finished=400, loading=10):
    line = "[GameSceneGameState::logEventStates]\tGameSceneGameState: event states %s (frame %d, loading frames %d)"
    return [line % ("EventCountdownState", playing - 50, loading), line % ("EventPlayingState", playing, loading),
            line % ("EventPlayingState > EventFinishedState", finished, loading)]


def road(shift):
    """Sky over a road between banks, the bank's posts moved on by `shift` pixels."""
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            if y < 30:
                p = SKY
            elif 40 <= x < 120:
                p = ROAD
            else:
                p = WALL if (x + shift) // 8 % 2 else GRASS
            row.append(p)
        rows.append(row)
    return rows


def lawn():
    return [[GRASS] * WIDTH for _ in range(HEIGHT)]


class CheckShooterFramesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def run_check(self, pictures, lines=None):
        log = os.path.join(self.folder, "join.log")
        with open(log, "w") as f:
            f.write("\n".join(states() if lines is None else lines) + "\n")
        frames = os.path.join(self.folder, "frames")
        os.makedirs(frames, exist_ok=True)
        for number, rows in pictures:
            write_png(os.path.join(frames, "frame_%06d.png" % number), rows)
        return check_shooter_frames.check(log, frames)

    def test_a_view_going_along_the_road_passes(self):
        problems, (count, most, moving) = self.run_check([(120 + 10 * i, road(8 * i)) for i in range(6)])
        self.assertEqual(problems, [])
        self.assertEqual(count, 6)
        self.assertLess(most, 0.5)
        self.assertEqual(moving, 1.0)

    def test_what_fails(self):
        cases = [
            ("grass alone", [(120 + 10 * i, lawn()) for i in range(4)], None, "looks at the ground"),
            ("a view standing still", [(120 + 10 * i, road(0)) for i in range(4)], None, "stands still"),
            ("no race in the log", [(120, road(0)), (130, road(8))], states()[:1], "no race"),
            # Grass before the race and after it is not looked at: two pictures of the race are left, of one view.
            ("only the race's pictures count", [(100, lawn()), (120, road(0)), (130, road(0)), (420, lawn())], None,
             "stands still"),
        ]
        for label, pictures, lines, expected in cases:
            with self.subTest(label):
                shutil.rmtree(os.path.join(self.folder, "frames"), ignore_errors=True)
                problems, _ = self.run_check(pictures, lines)
                self.assertTrue(any(expected in p for p in problems), problems)
                self.assertFalse(any("picture 100 " in p or "picture 420 " in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
