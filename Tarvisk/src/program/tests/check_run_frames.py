#!/usr/bin/env python3
"""Checks a few of the pictures the first race's unattended run kept: the countdown over the grid, the cars on
the road with the race map in the corner, and the results; and every picture of the race for glare (flashes
under 2 % of it, never half of it white). Each is found from the frames the log gives the event states' changes
("GameSceneGameState: event states <stack> (frame N, loading frames M)": picture N + M), and each check holds for
the whole kind of picture rather than its exact pixels (regions, colours and contrast), so that a blank, black,
white or frozen picture, or one of another screen, fails.

Usage: check_run_frames.py <run log> <pictures folder>
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_frames  # noqa: E402

STATES = re.compile(r"GameSceneGameState: event states (.+) \(frame ([0-9]+), loading frames ([0-9]+)\)$")
PICTURE = re.compile(r"^frame_([0-9]+)\.png$")
# The countdown lasts 4 s, 120 frames at 30 a second, before the race's state is entered.
COUNTDOWN_FRAMES = 120


def phases(log_path):
    """The picture number at which each event stack was first entered, by its logged text: the engine's frames
    and the loading screen's own frames so far, each of them presented once."""
    entered = {}
    with open(log_path, errors="replace") as f:
        for line in f:
            m = STATES.search(line.rstrip("\n"))
            if m and m.group(1) not in entered:
                entered[m.group(1)] = int(m.group(2)) + int(m.group(3))
    return entered


def pictures(folder):
    """The kept pictures by their number."""
    found = {}
    for name in os.listdir(folder):
        m = PICTURE.match(name)
        if m:
            found[int(m.group(1))] = os.path.join(folder, name)
    return found


def nearest(kept, first, last):
    """The kept pictures strictly inside first..last, nearest the middle first."""
    middle = (first + last) / 2.0
    inside = [n for n in kept if first < n < last]
    return sorted(inside, key=lambda n: abs(n - middle))


def dark(p):
    return png_frames.luminance(p) < 45.0


def bright(p):
    return png_frames.luminance(p) > 200.0


def yellow(p):
    return p[0] > 180 and p[1] > 140 and p[2] < 110


def team_green(p):
    """The player's car in the colour of its team, the first (Greenback's green), on its sunlit faces and on those
    turned from the sun (about 100 of 255 on the ridge's cutting at midday); the grass is far less green than
    that."""
    return p[1] > 90 and p[1] > 2 * p[0] and p[1] > 2 * p[2]


def white(p):
    return min(p) > 230


def olive(p):
    """The hills of the track's map picture: darker than the road, and yellower."""
    return p[1] >= p[0] and p[0] - p[2] > 20 and p[1] - p[2] > 30 and png_frames.luminance(p) < 130


# The race HUD's map picture: a fifth of the height square, a fiftieth of the height from the bottom and right
# edges (on the run's 640 x 360 pictures, 72 pixels from x 561 and y 281), taken a little inside.
MAP = (0.885, 0.795, 0.985, 0.975)
# Where the developers' race map put its icons on the run's 640 x 360 pictures (x 110 to 180, 180 to 120 pixels
# above the bottom).
DEBUG_MAP = (0.17, 0.5, 0.28, 0.67)


def expect(failures, what, value, low, text):
    if value < low:
        failures.append("%s: %s (%.3f, at least %.3f expected)" % (what, text, value, low))


def check_yard(rows, what, failures):
    """A view of the yard behind the player's green car: a picture with something in it, the car in the lower
    middle, and ground under it that is not flat."""
    whole = png_frames.region(rows, 0.0, 0.0, 1.0, 1.0)
    expect(failures, what, png_frames.spread(whole), 20.0, "the picture is blank")
    expect(failures, what, png_frames.share(png_frames.region(rows, 0.35, 0.55, 0.65, 0.95), team_green), 0.08,
           "the player's green car is not in the lower middle")
    expect(failures, what, png_frames.spread(png_frames.region(rows, 0.0, 0.5, 1.0, 1.0)), 15.0,
           "the ground is flat")


def check_countdown(rows, what):
    """The countdown over the grid: the yard behind the car, the number's dark box with its yellow digit in the
    middle, and no race HUD yet."""
    failures = []
    check_yard(rows, what, failures)
    number = png_frames.region(rows, 0.45, 0.27, 0.55, 0.49)
    expect(failures, what, png_frames.share(number, dark), 0.6, "no countdown box in the middle")
    expect(failures, what, png_frames.share(number, yellow), 0.03, "no countdown digit in its box")
    if png_frames.share(png_frames.region(rows, 0.02, 0.02, 0.13, 0.07), dark) > 0.3:
        failures.append("%s: the race's lap box is up during the countdown" % what)
    return failures


def check_race(rows, what):
    """A car on the road: the yard behind the car and the lap box at the top left with its yellow text."""
    failures = []
    check_yard(rows, what, failures)
    lap = png_frames.region(rows, 0.02, 0.02, 0.13, 0.07)
    # At the tests' 320 x 180 the region is 39 % the box's dark and the rest its text and border, whose edges move
    # a few of its 315 pixels either way; without the box it holds none. Up, as the countdown's check has it, is
    # more than 0.3.
    expect(failures, what, png_frames.share(lap, dark), 0.3, "no lap box at the top left")
    expect(failures, what, png_frames.share(lap, yellow), 0.03, "no lap text in its box")
    check_map(rows, what, failures)
    # Nothing of the developers' displays: their race map drew white icons over the lower left.
    if png_frames.share(png_frames.region(rows, *DEBUG_MAP), white) > 0.05:
        failures.append("%s: white marks of a debug display in the lower left" % what)
    # The countdown's number is gone once the race runs.
    number = png_frames.region(rows, 0.45, 0.27, 0.55, 0.49)
    if png_frames.share(number, dark) > 0.6 and png_frames.share(number, yellow) > 0.03:
        failures.append("%s: the countdown's number is still up in the race" % what)
    return failures


def check_map(rows, what, failures):
    """The race map in the bottom right-hand corner: the track's map picture, olive hills round the pale road,
    with the yellow mark of the player's car on it."""
    corner = png_frames.region(rows, *MAP)
    expect(failures, what, png_frames.share(corner, olive), 0.4, "no map picture in the bottom right-hand corner")
    expect(failures, what, png_frames.share(corner, yellow), 0.001, "no mark of the player's car on the map")


def check_results(rows, what):
    """The results: the yellow title at the top and the dark table of the racers' lines in white below it."""
    failures = []
    expect(failures, what, png_frames.share(png_frames.region(rows, 0.42, 0.08, 0.58, 0.15), yellow), 0.08,
           "no yellow title at the top")
    table = png_frames.region(rows, 0.15, 0.21, 0.62, 0.39)
    expect(failures, what, png_frames.share(table, dark), 0.5, "no results table")
    # White text covers 0.03 of the table in a 320 x 180 picture (its strokes a pixel wide), more in larger ones;
    # a table without its lines has none.
    expect(failures, what, png_frames.share(table, bright), 0.015, "no lines in the results table")
    return failures


# A muzzle flash or an explosion from the chase camera covers under 2 % of the picture, and nothing whites out
# half of it.
MAX_FLASH_SHARE = 0.02
MAX_WHITE_SHARE = 0.5


def flash(p):
    """The warm, bright colour of a flash or a fireball (the HUD's yellow texts are of it too)."""
    return p[0] > 200 and p[1] > 120 and p[2] < 140 and p[0] - p[2] > 90


def check_glare(rows, what):
    """Any picture of the race: the flashes' share of it and the share of it that is white."""
    failures = []
    whole = png_frames.region(rows, 0.0, 0.0, 1.0, 1.0)
    lit = png_frames.share(whole, flash)
    if lit > MAX_FLASH_SHARE:
        failures.append("%s: flashes cover %.1f %% of the picture (under %.0f %% expected)" %
                        (what, 100.0 * lit, 100.0 * MAX_FLASH_SHARE))
    glare = png_frames.share(whole, white)
    if glare > MAX_WHITE_SHARE:
        failures.append("%s: %.0f %% of the picture is white" % (what, 100.0 * glare))
    return failures


def difference(a, b):
    """The mean difference of two pictures' luminance."""
    total = 0.0
    count = 0
    for row_a, row_b in zip(a, b):
        for p, q in zip(row_a, row_b):
            total += abs(png_frames.luminance(p) - png_frames.luminance(q))
            count += 1
    return total / max(1, count)


def check(log_path, folder):
    entered = phases(log_path)
    kept = pictures(folder)
    wanted = ["EventPlayingState", "EventPlayingState > EventFinishedState", "EventPlayingState > EventResultState",
              "EventUnloadState"]
    missing = [w for w in wanted if w not in entered]
    if missing:
        return ["the log gives no frame for %s" % ", ".join(missing)]
    race, finish = entered["EventPlayingState"], entered["EventPlayingState > EventFinishedState"]
    results, unload = entered["EventPlayingState > EventResultState"], entered["EventUnloadState"]
    failures = []
    chosen = [
        ("the countdown over the grid", nearest(kept, race - COUNTDOWN_FRAMES + 20, race - 10)[:1], check_countdown),
        ("the cars on the road", sorted(nearest(kept, race + 60, finish - 15)[:2]), check_race),
        ("the results", nearest(kept, results + 30, unload - 10)[:1], check_results),
    ]
    for what, numbers, test in chosen:
        if not numbers:
            failures.append("%s: no picture was kept in its frames" % what)
            continue
        drawn = []
        for n in numbers:
            _, _, rows = png_frames.read_png(kept[n])
            failures.extend(test(rows, "%s (picture %d)" % (what, n)))
            drawn.append(rows)
        if len(drawn) == 2 and difference(drawn[0], drawn[1]) < 5.0:
            failures.append("%s: pictures %d and %d are the same: the race stands still" % (what, numbers[0],
                                                                                           numbers[1]))
    # Every picture of the race itself, for glare.
    racing = sorted(n for n in kept if race <= n <= finish)
    for n in racing:
        _, _, rows = png_frames.read_png(kept[n])
        failures.extend(check_glare(rows, "the race (picture %d)" % n))
    if not failures:
        print("pictures checked: " + ", ".join("%s %s" % (what, numbers) for what, numbers, _ in chosen) +
              "; %d pictures of the race with no flash over %.0f %% of the screen nor half of it white" %
              (len(racing), 100.0 * MAX_FLASH_SHARE))
    return failures


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    failures = check(argv[1], argv[2])
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
