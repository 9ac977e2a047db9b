#!/usr/bin/env python3
"""Checks that one game of an online race shows the other computer's cars on the road in the pictures it kept.

Usage: check_online_frames.py <log> <pictures folder>

The log names the racers ("MainMenuState: racers Name(CT_NETWORK class 1 team T ...) ..."); the drivers of
controller type CT_NETWORK are the other computer's cars, drawn where its updates put them. The game must have at
least one, and this computer no red car of its own: the car setup gives team 1 the green gunner car and every other
team a red car, so this computer may drive team 1's car, and every red car in its pictures is then one of the
other computer's. The pictures
from the countdown's start (EventCountdownState) to the race's end (EventFinishedState) are looked at, each
picture P showing engine frame P - loading frames ("GameSceneGameState: event states <stack> (frame N, loading
frames M)"); at least one must hold a car: a patch of the cars' red paint of at least MIN_CAR_PIXELS pixels that
touch one another, outside the panels the race's HUD draws (the race map marks cars in red too). A picture of the
sky, the grass or a blank screen holds none. The pictures are looked at from the race's start
(EventPlayingState) back to the countdown's start, where the countdown views show the cars on the grid, then on
to the race's end, and the first that holds a car ends the search (each costs a second or more on a busy machine).
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_frames  # noqa: E402

RACERS = re.compile(r"MainMenuState: racers (.*)$")
RACER = re.compile(r"([^ ()]+)\((CT_[A-Z]+) class ([0-9]+) team ([0-9]+) ")
DRIVER_CLASS = "1"
# The team whose car is not red (Tarvisk/media/gameplay/CarSetup.config: team 1 drives the gunner car).
GREEN_TEAM = "1"
STATES = re.compile(r"GameSceneGameState: event states (.+) \(frame ([0-9]+), loading frames ([0-9]+)\)$")
PICTURE = re.compile(r"^frame_([0-9]+)\.png$")
# A car some 40 m away still covers this many pixels of its paint at 640 x 360.
MIN_CAR_PIXELS = 40
# The race HUD's panels as fractions of the screen (left, top, right, bottom).
PANELS = ((0.0, 0.0, 0.34, 0.23), (0.77, 0.0, 1.0, 0.11), (0.68, 0.09, 1.0, 0.59), (0.28, 0.20, 0.72, 0.32),
          (0.0, 0.68, 0.38, 1.0), (0.38, 0.72, 0.62, 1.0), (0.86, 0.76, 1.0, 1.0))


def paint(p):
    """The cars' red paint, lit or in shade; no grass, road, bank, sky or water is of it."""
    r, g, b = p
    return r >= 80 and r >= 2.5 * g and r >= 2.5 * b


def read_log(path):
    """(other computer's drivers, this computer's drivers of red cars, first picture, last picture or None, the
    race's first picture or None)."""
    remote, local = [], []
    first = last = start = None
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = RACERS.search(line)
            if m:
                remote, local = [], []
                for name, kind, role, team in RACER.findall(m.group(1)):
                    if role != DRIVER_CLASS:
                        continue
                    if kind == "CT_NETWORK":
                        remote.append(name)
                    elif team != GREEN_TEAM:
                        local.append(name)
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


def largest_patch(rows, width, height):
    """The pixel count of the largest patch of paint outside the HUD's panels (4-neighbours)."""
    hidden = [[False] * width for _ in range(height)]
    for left, top, right, bottom in PANELS:
        for y in range(int(top * height), min(height, int(bottom * height + 0.999))):
            row = hidden[y]
            for x in range(int(left * width), min(width, int(right * width + 0.999))):
                row[x] = True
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


def check(log_path, folder):
    """The problems found (empty when a picture shows the other computer's car) and what was seen."""
    remote, local, first, last, start = read_log(log_path)
    if not remote:
        return ["the log names no car of the other computer"], []
    if local:
        return ["this computer drives red cars of its own (%s): a car seen could be one of them" % ", ".join(local)], []
    if first is None:
        return ["the log shows no countdown"], []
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
        seen.append((number, largest_patch(rows, width, height)))
        if seen[-1][1] >= MIN_CAR_PIXELS:
            break
    if not seen:
        return ["no picture was kept from the countdown to the race's end"], seen
    if max(size for _, size in seen) < MIN_CAR_PIXELS:
        return ["none of %d pictures from the countdown on shows a car of the other computer (%s)" %
                (len(seen), ", ".join(remote))], seen
    return [], seen


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    problems, seen = check(argv[1], argv[2])
    showing = [number for number, size in seen if size >= MIN_CAR_PIXELS]
    if showing:
        print("picture %d shows a car of the other computer (%d pictures from the countdown on looked at)" %
              (showing[0], len(seen)))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
