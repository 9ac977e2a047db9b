#!/usr/bin/env python3
"""Tests the first race's picture check on small pictures of its own: the PNG reader against rows written with
each row filter, the pictures found from the logged frames, and drawn screens that pass and blank or wrong ones
that fail."""
import os
import shutil
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_run_frames  # noqa: E402
import png_frames  # noqa: E402

WIDTH, HEIGHT = 80, 45
DARK, YELLOW, WHITE, GREEN = (20, 20, 28), (240, 200, 40), (250, 250, 250), (30, 210, 50)
OLIVE = (74, 86, 45)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def filtered(line, previous, kind, channels):
    out = bytearray(len(line))
    for i, value in enumerate(line):
        left = line[i - channels] if i >= channels else 0
        up = previous[i]
        corner = previous[i - channels] if i >= channels else 0
        guess = [0, left, up, (left + up) >> 1, png_frames._paeth(left, up, corner)][kind]
        out[i] = (value - guess) & 0xFF
    return out


def write_png(path, rows, alpha=True):
    """Rows of (r, g, b) as an RGBA (or RGB) PNG whose rows take the five filters in turn."""
    channels = 4 if alpha else 3
    raw = bytearray()
    previous = bytearray(len(rows[0]) * channels)
    for y, row in enumerate(rows):
        line = bytearray()
        for p in row:
            line.extend(p + ((255,) if alpha else ()))
        kind = y % 5
        raw.append(kind)
        raw.extend(filtered(line, previous, kind, channels))
        previous = line
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(png_frames.SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw))) +
                chunk(b"IEND", b""))


def picture(paint, shift=0):
    """A textured yard-like picture (a chequer of ground, moved sideways by shift pixels), with paint(x, y)
    overriding pixels where it gives one."""
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            shade = 90 + 60 * (((x + shift) // 4 + y // 3) % 2)
            p = paint(x / WIDTH, y / HEIGHT)
            row.append(p if p else (shade, shade + 10, shade - 20))
        rows.append(row)
    return rows


def box(x0, y0, x1, y1, colour, inner=None):
    """A painter of a box, with its middle third in another colour (a digit, a line of text)."""
    def paint(x, y):
        if x0 <= x < x1 and y0 <= y < y1:
            if inner and x0 + (x1 - x0) / 3 <= x < x1 - (x1 - x0) / 3:
                return inner
            return colour
        return None
    return paint


def several(*painters):
    def paint(x, y):
        for p in painters:
            got = p(x, y)
            if got:
                return got
        return None
    return paint


CAR = box(0.38, 0.6, 0.62, 0.9, GREEN)
COUNTDOWN = picture(several(box(0.44, 0.25, 0.56, 0.5, DARK, YELLOW), CAR))
LAP = box(0.0, 0.0, 0.15, 0.08, DARK, YELLOW)
# The map picture in the bottom right-hand corner with the player's mark on it.
MAP = several(box(0.9, 0.85, 0.93, 0.9, YELLOW), box(0.875, 0.78, 0.99, 0.98, OLIVE))
RACE = picture(several(LAP, CAR, MAP))
MOVED = picture(several(LAP, box(0.36, 0.62, 0.6, 0.92, GREEN), MAP), 4)
NO_MAP = picture(several(LAP, CAR))
NO_MARK = picture(several(LAP, CAR, box(0.875, 0.78, 0.99, 0.98, OLIVE)))
RESULTS = picture(several(box(0.4, 0.07, 0.6, 0.16, YELLOW), box(0.13, 0.2, 0.64, 0.4, DARK, WHITE)))
BLANK = [[(128, 128, 128)] * WIDTH for _ in range(HEIGHT)]


class PngReaderTest(unittest.TestCase):
    def test_rows_of_every_filter_read_back_as_written_with_and_without_alpha(self):
        folder = tempfile.mkdtemp()
        try:
            for alpha in (True, False):
                path = os.path.join(folder, "p.png")
                write_png(path, COUNTDOWN, alpha)
                width, height, rows = png_frames.read_png(path)
                self.assertEqual((width, height), (WIDTH, HEIGHT))
                self.assertEqual(rows, COUNTDOWN)
        finally:
            shutil.rmtree(folder)

    def test_a_file_that_is_no_png_is_refused(self):
        folder = tempfile.mkdtemp()
        try:
            path = os.path.join(folder, "p.png")
            with open(path, "wb") as f:
                f.write(b"not a picture")
            with self.assertRaises(ValueError):
                png_frames.read_png(path)
        finally:
            shutil.rmtree(folder)


class PictureChecksTest(unittest.TestCase):
    def test_each_screen_passes_its_own_check_and_fails_the_others(self):
        checks = {"countdown": check_run_frames.check_countdown, "race": check_run_frames.check_race,
                  "results": check_run_frames.check_results}
        screens = {"countdown": COUNTDOWN, "race": RACE, "results": RESULTS}
        for name, test in checks.items():
            for shown, rows in screens.items():
                failures = test(rows, shown)
                if shown == name:
                    self.assertEqual(failures, [], name)
                else:
                    self.assertNotEqual(failures, [], "%s passed the %s check" % (shown, name))
            self.assertNotEqual(test(BLANK, "blank"), [], name)

    def test_a_race_picture_without_the_map_or_the_players_mark_on_it_fails(self):
        self.assertTrue(any("no map picture" in f for f in check_run_frames.check_race(NO_MAP, "race")))
        failures = check_run_frames.check_race(NO_MARK, "race")
        self.assertEqual(len(failures), 1, failures)
        self.assertIn("no mark of the player's car", failures[0])
        # The yard's own ground is no map picture.
        ground = picture(several(LAP, CAR, box(0.875, 0.78, 0.99, 0.98, (140, 200, 140))))
        self.assertTrue(any("no map picture" in f for f in check_run_frames.check_race(ground, "race")))

    def test_a_race_picture_with_a_debug_display_or_the_countdown_left_up_fails(self):
        cluster = picture(several(LAP, CAR, MAP, box(0.18, 0.52, 0.27, 0.65, (255, 255, 255))))
        self.assertTrue(any("debug display" in f for f in check_run_frames.check_race(cluster, "race")))
        number = picture(several(LAP, CAR, MAP, box(0.44, 0.25, 0.56, 0.5, DARK, YELLOW)))
        self.assertTrue(any("countdown" in f for f in check_run_frames.check_race(number, "race")))

    def test_a_flash_over_two_percent_of_the_picture_or_half_of_it_white_fails(self):
        self.assertEqual(check_run_frames.check_glare(RACE, "race"), [])
        small = picture(several(LAP, CAR, MAP, box(0.5, 0.4, 0.6, 0.5, (255, 190, 60))))
        self.assertEqual(check_run_frames.check_glare(small, "race"), [])
        big = picture(several(LAP, CAR, MAP, box(0.45, 0.35, 0.65, 0.55, (255, 190, 60))))
        self.assertTrue(any("flashes cover" in f for f in check_run_frames.check_glare(big, "race")))
        whited = picture(several(LAP, CAR, MAP, box(0.0, 0.0, 1.0, 0.6, (250, 250, 250))))
        self.assertTrue(any("is white" in f for f in check_run_frames.check_glare(whited, "race")))


class RunCheckTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.log = os.path.join(self.folder, "run.log")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write_log(self, lines):
        with open(self.log, "w") as f:
            for stack, frame, loading in lines:
                f.write("[GameSceneGameState::logEventStates]\tGameSceneGameState: event states %s (frame %d, "
                        "loading frames %d)\n" % (stack, frame, loading))

    def keep(self, number, rows):
        write_png(os.path.join(self.folder, "frame_%06d.png" % number), rows)

    def race_log(self):
        # The pictures are numbered by the engine's frames and the loading screen's 30 frames before them.
        self.write_log([("EventCountdownState", 170, 30), ("EventPlayingState", 270, 30),
                        ("EventPlayingState > EventFinishedState", 420, 30),
                        ("EventPlayingState > EventResultState", 450, 30), ("EventUnloadState", 540, 30)])

    def test_the_pictures_of_each_phase_are_found_through_the_logged_frames(self):
        self.race_log()
        self.keep(270, COUNTDOWN)
        self.keep(300, RESULTS)  # the race's first frame: outside every window
        self.keep(390, RACE)
        self.keep(420, MOVED)
        self.keep(540, RESULTS)
        self.assertEqual(check_run_frames.check(self.log, self.folder), [])

    def test_blank_or_standing_pictures_and_a_missing_phase_fail(self):
        self.race_log()
        self.keep(270, BLANK)
        self.keep(390, RACE)
        self.keep(420, RACE)
        self.keep(540, RESULTS)
        failures = check_run_frames.check(self.log, self.folder)
        self.assertTrue(any("countdown" in f for f in failures), failures)
        self.assertTrue(any("stands still" in f for f in failures), failures)
        # A whited-out picture in the race fails, wherever it falls between the race's start and finish.
        self.keep(330, [[(255, 255, 255)] * WIDTH for _ in range(HEIGHT)])
        self.assertTrue(any("picture 330" in f and "white" in f for f in check_run_frames.check(self.log, self.folder)))
        self.write_log([("EventPlayingState", 270, 30)])
        self.assertTrue(check_run_frames.check(self.log, self.folder)[0].startswith("the log gives no frame"))


if __name__ == "__main__":
    unittest.main()
