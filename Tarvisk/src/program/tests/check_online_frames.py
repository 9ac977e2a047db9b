#!/usr/bin/env python3
"""Checks one game's pictures of an online race: they show the other computer's car on the road, and its race is
no view of the ground from a car that stands.

Usage: check_online_frames.py <log> <pictures folder>

The log names the racers ("MainMenuState: racers Name(CT_NETWORK class 1 team T ...) ..."); the drivers of
controller type CT_NETWORK are the other computer's cars, drawn where its updates put them. Each car wears its
team's paint (Tarvisk/media/gameplay/CarSetup.config and the team colours of gameplay.config): team 0 green,
team 1 blue, team 2 red, team 3 amber. The blue and the red are told from the yard's grass, road, bank, sky and
water (PAINTS); the other computer's car is sought in the paint of a team it drives in and this computer does
not (its own car and its AI cars count), so every patch of that paint is one of the other's. Each picture P shows
engine frame P - loading frames ("GameSceneGameState: event states <stack> (frame N, loading frames M)").

The other's car: among the pictures from the countdown's start (EventCountdownState) to the race's end
(EventFinishedState) at least one must hold a patch of that paint of at least MIN_CAR_PIXELS pixels that touch one
another, outside the panels the race's HUD draws (the race map marks cars in red too). The pictures are looked at
from the race's start (EventPlayingState) back to the countdown's start, where the countdown views show the cars
on the grid, then on to the race's end, and the first that holds a car ends the search (each costs a second or
more on a busy machine).

The race itself: RACE_SAMPLES pictures spread evenly from the race's start to its end are looked at outside the
HUD's panels. A camera on a parked car, or on none, looks at the ground and stands still: each must be at most
GRASS_MOST grass (check_shooter_frames.py's grass), and at least MOVING_SHARE of them must differ from the one
before by MOVED on average, the car going along the road.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_shooter_frames  # noqa: E402
import png_frames  # noqa: E402

RACERS = re.compile(r"MainMenuState: racers (.*)$")
RACER = re.compile(r"([^ ()]+)\((CT_[A-Z]+) class ([0-9]+) team ([0-9]+) ")
DRIVER_CLASS = "1"
STATES = re.compile(r"GameSceneGameState: event states (.+) \(frame ([0-9]+), loading frames ([0-9]+)\)$")
PICTURE = re.compile(r"^frame_([0-9]+)\.png$")
# A car some 40 m away still covers this many pixels of its paint at 640 x 360.
MIN_CAR_PIXELS = 40
# The race HUD's panels as fractions of the screen (left, top, right, bottom).
PANELS = ((0.0, 0.0, 0.34, 0.23), (0.77, 0.0, 1.0, 0.11), (0.68, 0.09, 1.0, 0.59), (0.28, 0.20, 0.72, 0.32),
          (0.0, 0.68, 0.38, 1.0), (0.38, 0.72, 0.62, 1.0), (0.86, 0.76, 1.0, 1.0))
RACE_SAMPLES = 24
GRASS_MOST = check_shooter_frames.GRASS_MOST
MOVED = check_shooter_frames.MOVED
MOVING_SHARE = check_shooter_frames.MOVING_SHARE
STEP = check_shooter_frames.STEP


def red(p):
    """Team 2's paint, lit or in shade."""
    r, g, b = p
    return r >= 80 and r >= 2.5 * g and r >= 2.5 * b


def blue(p):
    """Team 1's paint, lit or in shade."""
    r, g, b = p
    return b >= 80 and b >= 2.5 * r and b >= 2.5 * g


# The paints told from the yard, by team: the humans' teams' (online_race_run.sh seats them in teams 1 and 2).
# Green (team 0) shares the grass's hue, and amber (team 3) is not sought.
PAINTS = {"1": blue, "2": red}


def read_log(path):
    """({team: the other computer's drivers}, {team: this computer's drivers}, first picture, last picture or None,
    the race's first picture or None)."""
    remote, local = {}, {}
    first = last = start = None
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = RACERS.search(line)
            if m:
                remote, local = {}, {}
                for name, kind, role, team in RACER.findall(m.group(1)):
                    if role == DRIVER_CLASS:
                        (remote if kind == "CT_NETWORK" else local).setdefault(team, []).append(name)
                continue
            m = STATES.search(line)
            if not m:
                continue
            picture = int(m.group(2)) + int(m.group(3))
            if first is None and m.group(1) == "EventCountdownState":
                first = picture
            elif first is not None and start is None and m.group(1) == "EventPlayingState":
                start = picture
            if first is not None and last is None and "EventFinishedState" in m.group(1):
                last = picture
    return remote, local, first, last, start


def hidden_mask(width, height):
    """The pixels under the HUD's panels."""
    hidden = [[False] * width for _ in range(height)]
    for left, top, right, bottom in PANELS:
        for y in range(int(top * height), min(height, int(bottom * height + 0.999))):
            row = hidden[y]
            for x in range(int(left * width), min(width, int(right * width + 0.999))):
                row[x] = True
    return hidden


def largest_patch(rows, width, height, paint):
    """The pixel count of the largest patch of the paint outside the HUD's panels (4-neighbours)."""
    hidden = hidden_mask(width, height)
    seen = [[False] * width for _ in range(height)]
    best = 0
    for y0 in range(height):
        for x0 in range(width):
            if seen[y0][x0] or hidden[y0][x0] or not paint(rows[y0][x0]):
                continue
            seen[y0][x0] = True
            stack, size = [(x0, y0)], 0
            while stack:
                x, y = stack.pop()
                size += 1
                for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if 0 <= nx < width and 0 <= ny < height and not seen[ny][nx] and not hidden[ny][nx] and \
                            paint(rows[ny][nx]):
                        seen[ny][nx] = True
                        stack.append((nx, ny))
            best = max(best, size)
    return best


def view(rows, width, height):
    """Every STEP-th pixel outside the HUD's panels."""
    hidden = hidden_mask(width, height)
    return [rows[y][x] for y in range(0, height, STEP) for x in range(0, width, STEP) if not hidden[y][x]]


def spread(numbers, count):
    """At most count of the numbers, evenly spread, the first and the last among them."""
    if len(numbers) <= count:
        return list(numbers)
    return [numbers[round(i * (len(numbers) - 1) / (count - 1))] for i in range(count)]


def check_race(kept, start, last):
    """The race's problems and (pictures looked at, most grass in one, share of moving ones)."""
    numbers = spread([n for n in sorted(kept) if n >= start and (last is None or n <= last)], RACE_SAMPLES)
    if len(numbers) < 2:
        return ["fewer than two pictures of the race"], (len(numbers), 0.0, 0.0)
    return check_shooter_frames.ground_and_motion([(n, kept[n]) for n in numbers], view)


def check(log_path, folder):
    """The problems found (empty when a picture shows the other computer's car and the race moves on), the
    pictures looked at for the car as [(number, largest patch)] and the race's (pictures, most grass, moving)."""
    remote, local, first, last, start = read_log(log_path)
    race = (0, 0.0, 0.0)
    if not remote:
        return ["the log names no car of the other computer"], [], race
    paints = [PAINTS[team] for team in sorted(remote) if team in PAINTS and team not in local]
    if not paints:
        return ["no car of the other computer (%s) wears a paint told from the yard and from this computer's own "
                "cars" % ", ".join(name for team in sorted(remote) for name in remote[team])], [], race
    if first is None:
        return ["the log shows no countdown"], [], race
    kept = {}
    for name in os.listdir(folder):
        m = PICTURE.match(name)
        if m:
            kept[int(m.group(1))] = os.path.join(folder, name)
    numbers = [n for n in sorted(kept) if n >= first and (last is None or n <= last)]
    if start is not None:
        numbers = [n for n in reversed(numbers) if n < start] + [n for n in numbers if n >= start]
    seen = []
    for number in numbers:
        width, height, rows = png_frames.read_png(kept[number])
        seen.append((number, max(largest_patch(rows, width, height, paint) for paint in paints)))
        if seen[-1][1] >= MIN_CAR_PIXELS:
            break
    problems = []
    if not seen:
        problems.append("no picture was kept from the countdown to the race's end")
    elif max(size for _, size in seen) < MIN_CAR_PIXELS:
        problems.append("none of %d pictures from the countdown on shows a car of the other computer (%s)" %
                        (len(seen), ", ".join(name for team in sorted(remote) for name in remote[team])))
    if start is None:
        problems.append("the log shows no race")
    else:
        race_problems, race = check_race(kept, start, last)
        problems += race_problems
    return problems, seen, race


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    problems, seen, (count, most, moving) = check(argv[1], argv[2])
    showing = [number for number, size in seen if size >= MIN_CAR_PIXELS]
    if showing:
        print("picture %d shows a car of the other computer (%d pictures from the countdown on looked at)" %
              (showing[0], len(seen)))
    if count:
        print("%d pictures of the race: at most %.0f %% grass in one, %.0f %% moved on from the one before" %
              (count, 100 * most, 100 * moving))
    for problem in problems[:10]:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
