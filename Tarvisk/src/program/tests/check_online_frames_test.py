#!/usr/bin/env python3
"""Tests the online pictures' check on small logs and pictures of its own: the other computer's car on the road
passes in the paint of its team (the joiner seeing the host's blue car beside its own red one, the host seeing
the joiner's red car beside its own blue one and its green and amber AI cars), and the pictures of the countdown
views are looked at first; grass alone, a car mark in the race map, a picture before the countdown, a car only in
this computer's own paint, a log without the other's cars, and a race seen from a car that stands or looking at
the ground fail."""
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
RED, RED_SHADE = (225, 48, 38), (108, 24, 21)
BLUE, BLUE_SHADE = (51, 76, 250), (22, 33, 110)
GREEN, AMBER = (25, 200, 50), (250, 138, 0)

# Each computer drives a car of its own: the host team 1's (blue), the joiner team 2's (red); the host's AI cars
# race in teams 0 and 3.
RACERS_JOIN = ("MainMenuState: racers Host(CT_NETWORK class 1 team 1 vehicle 0) Sable(CT_NETWORK class 2 team 0 "
               "vehicle 0) Rook(CT_NETWORK class 1 team 0 vehicle 0) Quill(CT_NETWORK class 1 team 3 vehicle 10) "
               "Guest(CT_HUMAN class 1 team 2 vehicle 0)")
RACERS_HOST = ("MainMenuState: racers Host(CT_HUMAN class 1 team 1 vehicle 0) Sable(CT_AI class 2 team 0 vehicle 0) "
               "Rook(CT_AI class 1 team 0 vehicle 0) Quill(CT_AI class 1 team 3 vehicle 10) Guest(CT_NETWORK class 1 "
               "team 2 vehicle 0)")
# The joiner in the host's turret: the host's only drivers are its own and its AI cars, one of them red.
RACERS_SHOOTER_HOST = ("MainMenuState: racers Host(CT_HUMAN class 1 team 1 vehicle 0) Marlo(CT_AI class 1 team 2 "
                       "vehicle 0) Guest(CT_NETWORK class 2 team 1 vehicle 0)")
# Both red: no patch of red tells the other's car from this one's own.
RACERS_BOTH_RED = ("MainMenuState: racers Host(CT_NETWORK class 1 team 2 vehicle 0) Guest(CT_HUMAN class 1 team 2 "
                   "vehicle 0)")
# The other computer's car is green, a paint the grass has too.
RACERS_OTHER_GREEN = ("MainMenuState: racers Host(CT_NETWORK class 1 team 0 vehicle 0) Guest(CT_HUMAN class 1 "
                      "team 2 vehicle 0)")

CAR = (60, 52, 12, 6)


def states(countdown=100, playing=200, finished=400, loading=10):
    line = "[GameSceneGameState::logEventStates]\tGameSceneGameState: event states %s (frame %d, loading frames %d)"
    return [line % ("EventIntroState", countdown - 3, loading), line % ("EventCountdownState", countdown, loading),
            line % ("EventPlayingState", playing, loading),
            line % ("EventPlayingState > EventFinishedState", finished, loading)]


def scene(car=None, paint=(RED, RED_SHADE), shift=0, ground=None):
    """Sky over grass with a road across, the road shift pixels lower; car = (left, top, width, height) in pixels,
    lit above, shaded below; ground fills the whole picture with that colour instead."""
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            p = SKY if y < 25 else (ROAD if 40 + shift <= y < 60 + shift else GRASS)
            if ground:
                p = ground
            if car and car[0] <= x < car[0] + car[2] and car[1] <= y < car[1] + car[3]:
                p = paint[0] if y < car[1] + car[3] // 2 else paint[1]
            row.append(p)
        rows.append(row)
    return rows


def race(first=220, count=6, **kwargs):
    """Pictures of a race going on: the road moves in the view from one to the next."""
    return {first + 30 * i: scene(shift=(i % 3) * 10, **kwargs) for i in range(count)}


class CheckOnlineFramesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        os.mkdir(os.path.join(self.folder, "frames"))

    def run_check(self, racers, pictures, lines=None):
        frames = os.path.join(self.folder, "frames")
        for name in os.listdir(frames):
            os.remove(os.path.join(frames, name))
        log = os.path.join(self.folder, "game.log")
        with open(log, "w") as f:
            f.write("\n".join([racers] + (states() if lines is None else lines)) + "\n")
        for number, rows in pictures.items():
            write_png(os.path.join(frames, "frame_%06d.png" % number), rows)
        return check_online_frames.check(log, frames)

    def test_the_other_computers_car_in_its_teams_paint_passes(self):
        # (label, racers, the other's paint, this computer's own car's paint)
        cases = [("the joiner sees the host's blue car", RACERS_JOIN, (BLUE, BLUE_SHADE), (RED, RED_SHADE)),
                 ("the host sees the joiner's red car", RACERS_HOST, (RED, RED_SHADE), (BLUE, BLUE_SHADE))]
        for label, racers, other, own in cases:
            with self.subTest(label):
                # Its own car fills the bottom of every picture; the other's shows in one.
                pictures = race(car=(70, 75, 20, 10), paint=own)
                pictures[150] = scene((70, 75, 20, 10), own)
                pictures[190] = scene(CAR, other)
                problems, seen, (count, most, moving) = self.run_check(racers, pictures)
                self.assertEqual(problems, [])
                self.assertEqual([n for n, size in seen if size >= check_online_frames.MIN_CAR_PIXELS], [190])
                self.assertEqual(count, 6)
                self.assertLess(most, check_online_frames.GRASS_MOST)
                self.assertEqual(moving, 1.0)

    def test_the_countdown_views_are_looked_at_first_and_the_first_car_ends_the_search(self):
        lines = states(playing=230)
        car = scene(CAR, (RED, RED_SHADE))
        pictures = {**race(first=240), 120: car, 200: scene(), 230: car}
        problems, seen, _ = self.run_check(RACERS_HOST, pictures, lines)
        self.assertEqual(problems, [])
        self.assertEqual([n for n, _ in seen], [230])
        # None before the race's start: then on into the race.
        pictures = {**race(first=240), 120: scene(), 200: scene(), 300: car}
        problems, seen, _ = self.run_check(RACERS_HOST, pictures, lines)
        self.assertEqual(problems, [])
        self.assertEqual([n for n, _ in seen], [200, 120, 240, 270, 300])

    def test_what_shows_no_car_of_the_other_computer_fails(self):
        # (label, racers, pictures, log lines, what the one problem says)
        red_car = scene(CAR, (RED, RED_SHADE))
        cases = [
            ("grass and road", RACERS_HOST, race(), None, "none of 6 pictures"),
            ("a mark in the race map", RACERS_HOST, {**race(), 150: scene((150, 80, 8, 8))}, None,
             "none of 7 pictures"),
            ("a car before the countdown", RACERS_HOST, {**race(), 50: red_car}, None, "none of 6 pictures"),
            ("a speck", RACERS_HOST, {**race(), 150: scene((60, 52, 4, 4))}, None, "none of 7 pictures"),
            ("its own blue car only", RACERS_HOST, {**race(), 150: scene(CAR, (BLUE, BLUE_SHADE))}, None,
             "none of 7 pictures"),
            ("the AI cars' green and amber", RACERS_HOST,
             {**race(), 150: scene(CAR, (GREEN, GREEN)), 160: scene(CAR, (AMBER, AMBER))}, None,
             "none of 8 pictures"),
            ("no countdown", RACERS_HOST, race(car=CAR), [], "no countdown"),
            ("the other's paint is this one's own too", RACERS_BOTH_RED, race(car=CAR), None,
             "no car of the other computer (Host) wears a paint"),
            ("the other's car is green", RACERS_OTHER_GREEN, race(car=CAR, paint=(GREEN, GREEN)), None,
             "no car of the other computer (Host) wears a paint"),
            ("the other drives no car", RACERS_SHOOTER_HOST, race(car=CAR), None, "no car of the other computer"),
        ]
        for label, racers, pictures, lines, expected in cases:
            with self.subTest(label):
                problems, _, _ = self.run_check(racers, pictures, lines)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(expected, problems[0])

    def test_a_race_from_a_car_that_stands_or_looks_at_the_ground_fails(self):
        red_car = scene(CAR, (RED, RED_SHADE))
        standing = {220 + 30 * i: scene() for i in range(6)}
        grass = {**race(), 250: scene(ground=GRASS)}
        # (label, pictures, log lines, what the problems say)
        cases = [
            ("the view stands still", {**standing, 150: red_car}, None, ["only 0 % of 6 pictures"]),
            ("one picture is grass alone", {**grass, 150: red_car}, None, ["picture 250 is 100 % grass"]),
            ("a parked car looking at the ground",
             {**{220 + 30 * i: scene(ground=GRASS) for i in range(6)}, 150: red_car}, None,
             ["picture 220 is 100 % grass"] + ["is 100 % grass"] * 5 + ["the view stands still"]),
            ("one picture of the race", {150: red_car, 220: scene()}, None, ["fewer than two pictures of the race"]),
            ("no race", {150: red_car}, states()[:2], ["the log shows no race"]),
            ("no pictures from the countdown on", {50: red_car}, None,
             ["no picture was kept", "fewer than two pictures of the race"]),
        ]
        for label, pictures, lines, expected in cases:
            with self.subTest(label):
                problems, _, _ = self.run_check(RACERS_HOST, pictures, lines)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, words in zip(problems, expected):
                    self.assertIn(words, problem)

    def test_the_race_pictures_looked_at_are_spread_over_the_race(self):
        numbers = list(range(100))
        picked = check_online_frames.spread(numbers, 5)
        self.assertEqual(picked, [0, 25, 50, 74, 99])
        self.assertEqual(check_online_frames.spread([3, 4], 5), [3, 4])

    def test_the_paints_are_told_from_the_yard_and_from_each_other(self):
        # Grass, road, sky, the bank, water, the HUD's white and dark, the green and the amber cars' paint.
        yard = (GRASS, ROAD, SKY, (200, 180, 120), (40, 90, 200), (90, 140, 220), (255, 255, 255), (20, 20, 28),
                (24, 32, 45), GREEN, AMBER, (120, 66, 0))
        for colour in yard + (BLUE, BLUE_SHADE):
            self.assertFalse(check_online_frames.red(colour), colour)
        for colour in yard + (RED, RED_SHADE):
            self.assertFalse(check_online_frames.blue(colour), colour)
        for colour in (RED, RED_SHADE, (183, 38, 30)):
            self.assertTrue(check_online_frames.red(colour), colour)
        for colour in (BLUE, BLUE_SHADE, (30, 45, 150)):
            self.assertTrue(check_online_frames.blue(colour), colour)


if __name__ == "__main__":
    unittest.main()
