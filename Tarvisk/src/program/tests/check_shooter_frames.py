#!/usr/bin/env python3
"""Checks that a shooter's pictures of a race follow its car's turret through the race.

Usage: check_shooter_frames.py <log> <pictures folder>

The pictures from the race's start (the log's "GameSceneGameState: event states EventPlayingState") to its end
(EventFinishedState) are looked at, each picture P showing engine frame P - loading frames. A camera left behind
(on a parked car, or with no turret at all) looks at the ground: the picture outside the HUD's panels is nearly all
grass, and it stands still. Each picture must show more than grass (at most GRASS_MOST of its view), and of the
pictures at least MOVING_SHARE must differ from the one before by MOVED on average, the view going along the road.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_frames  # noqa: E402

STATES = re.compile(r"GameSceneGameState: event states (.+) \(frame ([0-9]+), loading frames ([0-9]+)\)$")
PICTURE = re.compile(r"^frame_([0-9]+)\.png$")
# The shooter HUD's panels as fractions of the screen (left, top, right, bottom): race time, driver, weapon, map.
PANELS = ((0.0, 0.0, 0.25, 0.08), (0.69, 0.35, 0.98, 0.58), (0.0, 0.68, 0.37, 1.0), (0.86, 0.76, 1.0, 1.0))
GRASS_MOST = 0.85
# Mean absolute difference per channel (0-255) between consecutive pictures that counts as moving.
MOVED = 6.0
MOVING_SHARE = 0.5
STEP = 4  # pixels between the samples taken


def grass(p):
    r, g, b = p
    return g >= 60 and g >= 1.25 * r and g >= 1.4 * b


def samples(rows, width, height):
    out = []
    for y in range(0, height, STEP):
        for x in range(0, width, STEP):
            fx, fy = x / width, y / height
            if any(left <= fx < right and top <= fy < bottom for left, top, right, bottom in PANELS):
                continue
            out.append(rows[y][x][:3])
    return out


def race_pictures(log_path):
    first = last = None
    with open(log_path, errors="replace") as f:
        for line in f:
            m = STATES.search(line.rstrip("\n"))
            if not m:
                continue
            picture = int(m.group(2)) + int(m.group(3))
            if first is None and m.group(1) == "EventPlayingState":
                first = picture
            elif first is not None and last is None and "EventFinishedState" in m.group(1):
                last = picture
    return first, last


def check(log_path, folder):
    """The problems found and (pictures looked at, most grass in one, share of moving pictures)."""
    first, last = race_pictures(log_path)
    if first is None:
        return ["the log shows no race"], (0, 0.0, 0.0)
    kept = sorted(int(m.group(1)) for m in (PICTURE.match(n) for n in os.listdir(folder)) if m)
    chosen = [n for n in kept if n >= first and (last is None or n <= last)]
    if len(chosen) < 2:
        return ["fewer than two pictures of the race"], (len(chosen), 0.0, 0.0)
    return ground_and_motion([(n, os.path.join(folder, "frame_%06d.png" % n)) for n in chosen], samples)


def ground_and_motion(pictures, sample):
    """Over the pictures [(number, path)], each read as sample(rows, width, height) gives it: a problem for each that
    is mostly grass and one if too few moved on from the one before; and (pictures, most grass in one, share of
    moving ones)."""
    problems = []
    most, moving, before = 0.0, 0, None
    for number, path in pictures:
        width, height, rows = png_frames.read_png(path)
        view = sample(rows, width, height)
        share = sum(1 for p in view if grass(p)) / len(view)
        most = max(most, share)
        if share > GRASS_MOST:
            problems.append("picture %d is %.0f %% grass: the camera looks at the ground" % (number, 100 * share))
        if before is not None and len(before) == len(view):
            diff = sum(abs(a - b) for p, q in zip(view, before) for a, b in zip(p, q)) / (3 * len(view))
            moving += diff >= MOVED
        before = view
    share_moving = moving / (len(pictures) - 1)
    if share_moving < MOVING_SHARE:
        problems.append("only %.0f %% of %d pictures of the race moved on from the one before: the view stands still" %
                        (100 * share_moving, len(pictures)))
    return problems, (len(pictures), most, share_moving)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2])
        return 2
    problems, (count, most, moving) = check(argv[1], argv[2])
    print("%d pictures of the race: at most %.0f %% grass in one, %.0f %% moved on from the one before" %
          (count, 100 * most, 100 * moving))
    for p in problems[:10]:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
