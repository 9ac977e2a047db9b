#!/usr/bin/env python3
"""Tests the online pictures' check on small logs and pictures of its own: a car of the other computer's on the
road passes, also beside a green car of this computer's own, and the pictures of the countdown views are looked
at first; grass alone, a car mark in the race map, a picture
before the countdown, a computer with a red car of its own and a log without the other's cars fail."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_online_frames  # noqa: E402
from check_run_frames_test import write_png  # noqa: E402

WIDTH, HEIGHT = 160, 90
GRASS, ROAD, SKY = (70, 160, 60), (110, 110, 115), (150, 190, 230)
PAINT, SHADE = (225, 48, 38), (108, 24, 21)

RACERS_JOIN = ("MainMenuState: racers Host(CT_NETWORK class 1 team 0 vehicle 0) Marlo(CT_NETWORK class 1 team 2 "
               "vehicle 0) Guest(CT_HUMAN class 2 team 0 vehicle 0)")
RACERS_OWN_CAR = ("MainMenuState: racers Host(CT_NETWORK class 1 team 0 vehicle 0) Guest(CT_HUMAN class 1 team 2 "
                  "vehicle 0)")
# This computer drives team 1's green car, the other computer a red one.
RACERS_OWN_GREEN_CAR = ("MainMenuState: racers Host(CT_HUMAN class 1 team 1 vehicle 0) Guest(CT_NETWORK class 1 "
                        "team 2 vehicle 0)")
RACERS_HOST = "MainMenuState: racers Host(CT_HUMAN class 1 team 0 vehicle 0) Guest(CT_NETWORK class 2 team 0 vehicle 0)"


def states(countdown=100, finished=400, loading=10):
    return ["[GameSceneGameState::logEventStates]\tGameSceneGameState: event states EventIntroState (frame %d, "
            "loading frames %d)" % (countdown - 3, loading),
            "[GameSceneGameState::logEventStates]\tGameSceneGameState: event states EventCountdownState (frame %d, "
            "loading frames %d)" % (countdown, loading),
            "[GameSceneGameState::logEventStates]\tGameSceneGameState: event states EventPlayingState > "
            "EventFinishedState (frame %d, loading frames %d)" % (finished, loading)]


def scene(car=None):
    """Sky over grass with a road across; car = (left, top, width, height) in pixels, lit above, shaded below."""
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            p = SKY if y < 25 else (ROAD if 50 <= y < 70 else GRASS)
            if car and car[0] <= x < car[0] + car[2] and car[1] <= y < car[1] + car[3]:
                p = PAINT if y < car[1] + car[3] // 2 else SHADE
            row.append(p)
        rows.append(row)
    return rows


class CheckOnlineFramesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        os.mkdir(os.path.join(self.folder, "frames"))

    def run_check(self, racers, pictures, lines=None):
        log = os.path.join(self.folder, "game.log")
        with open(log, "w") as f:
            f.write("\n".join([racers] + (states() if lines is None else lines)) + "\n")
        for number, rows in pictures.items():
            write_png(os.path.join(self.folder, "frames", "frame_%06d.png" % number), rows)
        return check_online_frames.check(log, os.path.join(self.folder, "frames"))

    def test_a_car_on_the_road_passes(self):
        problems, seen = self.run_check(RACERS_JOIN, {150: scene(), 200: scene((60, 52, 12, 6))})
        self.assertEqual(problems, [])
        self.assertEqual([n for n, size in seen if size >= check_online_frames.MIN_CAR_PIXELS], [200])

    def test_the_countdown_views_are_looked_at_first_and_the_first_car_ends_the_search(self):
        lines = states() + ["[GameSceneGameState::logEventStates]\tGameSceneGameState: event states EventPlayingState "
                            "(frame 230, loading frames 10)"]
        car = scene((60, 52, 12, 6))
        pictures = {120: car, 200: scene(), 230: car, 240: scene(), 300: car}
        problems, seen = self.run_check(RACERS_JOIN, pictures, lines)
        self.assertEqual(problems, [])
        self.assertEqual([n for n, _ in seen], [230])
        # None before the race's start: then on into the race.
        for name in os.listdir(os.path.join(self.folder, "frames")):
            os.remove(os.path.join(self.folder, "frames", name))
        problems, seen = self.run_check(RACERS_JOIN, {120: scene(), 200: scene(), 240: scene(), 300: car}, lines)
        self.assertEqual(problems, [])
        self.assertEqual([n for n, _ in seen], [200, 120, 240, 300])

    def test_a_green_car_of_its_own_leaves_the_red_ones_to_the_other_computer(self):
        problems, _ = self.run_check(RACERS_OWN_GREEN_CAR, {150: scene(), 200: scene((60, 52, 12, 6))})
        self.assertEqual(problems, [])

    def test_what_shows_no_car_fails(self):
        # (label, pictures, log lines, racers)
        minimap_mark = scene((150, 80, 8, 8))  # inside the race map's corner
        early_car = {50: scene((60, 52, 12, 6)), 150: scene()}  # before the countdown only
        speck = scene((60, 52, 4, 4))  # too small for a car
        cases = [
            ("grass and road", {150: scene(), 300: scene()}, None, RACERS_JOIN, "none of 2 pictures"),
            ("a mark in the race map", {150: minimap_mark}, None, RACERS_JOIN, "none of 1 pictures"),
            ("a car before the countdown", early_car, None, RACERS_JOIN, "none of 1 pictures"),
            ("a speck", {150: speck}, None, RACERS_JOIN, "none of 1 pictures"),
            ("no pictures in the race", {50: scene()}, None, RACERS_JOIN, "no picture was kept"),
            ("no countdown", {150: scene((60, 52, 12, 6))}, [], RACERS_JOIN, "no countdown"),
            ("a red car of its own", {150: scene((60, 52, 12, 6))}, None, RACERS_OWN_CAR, "cars of its own (Guest)"),
            ("no car of the other's", {150: scene((60, 52, 12, 6))}, None, RACERS_HOST, "no car of the other"),
        ]
        for label, pictures, lines, racers, expected in cases:
            with self.subTest(label):
                for name in os.listdir(os.path.join(self.folder, "frames")):
                    os.remove(os.path.join(self.folder, "frames", name))
                problems, _ = self.run_check(racers, pictures, lines)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_the_paint_is_told_from_the_yard(self):
        # The last three are the green gunner car's paint, lit, in shade and in its stripes' dark.
        for colour in (GRASS, ROAD, SKY, (200, 180, 120), (40, 90, 200), (255, 255, 255), (20, 20, 28), (43, 69, 41),
                       (20, 35, 23), (13, 24, 15)):
            self.assertFalse(check_online_frames.paint(colour), colour)
        for colour in (PAINT, SHADE, (183, 38, 30)):
            self.assertTrue(check_online_frames.paint(colour), colour)


if __name__ == "__main__":
    unittest.main()
