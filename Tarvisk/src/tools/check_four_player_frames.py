#!/usr/bin/env python3
"""Reads the four-player event's split-screen pictures against its log, as a
person watching would: tesseract reads shooter 1's ammunition off the weapon
panel in the lower view and driver 0's health off its panel in the upper view,
and each number read must be the one the log says the HUD showed then; the
shooter's crosshair stands white in the middle of the lower view; driver 0's
damage ring shows red at the place of the sector the log says it lights, and
no red at any sector's place in a picture the log names no lit sector for.

Fails when a number read differs from the log, when fewer than three in four
pictures give the ammunition or fewer than half of those with the car alive
give the health, when the crosshair is missing from more than one in ten, when
a sector lit at half strength or more is not red in its picture, when a ring
shows red in a picture without a hit, or when no picture shows the ring lit.

Usage: check_four_player_frames.py <demo log> <picture folder>
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

SHOWS = re.compile(r"^(\d+\.\d+) s: (split_\d+\.png) shows shooter 1: weapon (-?\d+) ammo (-?\d+) reload (-?\d+) "
                   r"lock (-?\d+)$")
CAR = re.compile(r"^(\d+\.\d+) s: car 0 health (\d+) ")
# On the 800 x 900 pictures: the weapon panel's ammunition, driver 0's health number, the crosshair's arms.
AMMO_BOX = "150x26+155+767"
HEALTH_BOX = "62x24+206+317"
CROSSHAIR = [(384, 675), (416, 675), (400, 660), (400, 690)]
RING = re.compile(r"^(\d+\.\d+) s: (split_\d+\.png) shows driver 0's damage ring: sector (\d+) of (\d+) at (\d+) %$")
# The ring's sectors in the upper 800 x 450 view: sector i on the ellipse a third of the view round its centre,
# (count - i) sectors clockwise from the top; a 25-pixel square round that place is looked at.
UPPER_VIEW = (800, 450)
RING_BOX = 12
LIT_PIXELS, DARK_PIXELS = 50, 5


def sector_place(sector, count):
    angle = math.radians((count - sector) * 360.0 / count)
    width, height = UPPER_VIEW
    return (int(width * (0.5 + 0.33 * math.sin(angle))), int(height * (0.5 - 0.33 * math.cos(angle))))


def red_pixels(picture, places, folder):
    """For each place, the ring's red (a strong red channel over weak green and blue) in the square round it."""
    side = 2 * RING_BOX + 1
    points = [(x, y) for x0, y0 in places for y in range(y0 - RING_BOX, y0 + RING_BOX + 1)
              for x in range(x0 - RING_BOX, x0 + RING_BOX + 1)]
    red = [r >= 150 and g <= 80 and b <= 80 and r - g >= 100 for r, g, b in pixels(picture, points, folder)]
    return [sum(red[k * side * side:(k + 1) * side * side]) for k in range(len(places))]


def read(picture, box, folder, whitelist=None):
    cut = os.path.join(folder, "cut.png")
    subprocess.run(["convert", picture, "-crop", box, "+repage", "-colorspace", "gray", "-negate", "-resize", "300%",
                    "-threshold", "55%", "-bordercolor", "white", "-border", "20", cut], check=True)
    command = ["tesseract", cut, "stdout", "--psm", "7"]
    if whitelist:
        command += ["-c", "tessedit_char_whitelist=" + whitelist]
    return subprocess.run(command, capture_output=True, text=True).stdout.strip()


def pixels(picture, points, folder):
    ppm = os.path.join(folder, "whole.ppm")
    subprocess.run(["convert", picture, "-depth", "8", ppm], check=True)
    with open(ppm, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    width = int(fields[1])
    body = fields[4]
    return [tuple(body[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x, y in points]


def main(log_path, folder):
    if not shutil.which("tesseract") or not shutil.which("convert"):
        print("tesseract or ImageMagick is not installed (scripts/setup.sh installs both)")
        return 77
    shows, health, rings = [], {}, {}
    with open(log_path) as f:
        for line in f:
            line = line.rstrip("\n")
            m = SHOWS.match(line)
            if m:
                shows.append((m.group(1), m.group(2), int(m.group(4))))
            r = RING.match(line)
            if r:
                rings[r.group(2)] = (int(r.group(3)), int(r.group(4)), int(r.group(5)))
            c = CAR.match(line)
            if c:
                health[c.group(1)] = int(c.group(2))
    if not shows:
        print("the log names no picture with shooter 1's HUD")
        return 1
    failures, ammo_read, health_read, alive, crosshairs, rings_lit = [], 0, 0, 0, 0, 0
    with tempfile.TemporaryDirectory() as scratch:
        for t, name, ammo in shows:
            picture = os.path.join(folder, name)
            if not os.path.exists(picture):
                failures.append(f"{name} is missing")
                continue
            seen = re.search(r"AMMO\s*(\d+)", read(picture, AMMO_BOX, scratch))
            if seen:
                ammo_read += 1
                if int(seen.group(1)) != ammo:
                    failures.append(f"{name} ({t} s): ammunition read {seen.group(1)}, the HUD showed {ammo}")
            shown = health.get(t)
            if shown:
                alive += 1
                number = re.search(r"(\d+)%", read(picture, HEALTH_BOX, scratch, "0123456789%"))
                if number:
                    health_read += 1
                    if int(number.group(1)) != shown:
                        failures.append(f"{name} ({t} s): health read {number.group(1)} %, the car had {shown} %")
            if all(min(p) >= 200 for p in pixels(picture, CROSSHAIR, scratch)):
                crosshairs += 1
            if name in rings:
                sector, count, level = rings[name]
                if level >= 50:
                    rings_lit += 1
                    red = red_pixels(picture, [sector_place(sector, count)], scratch)[0]
                    if red < LIT_PIXELS:
                        failures.append(f"{name} ({t} s): the ring's sector {sector} at {level} % shows {red} red "
                                        f"pixels, not {LIT_PIXELS}")
            else:
                count = max([ring[1] for ring in rings.values()] or [8])
                places = [sector_place(sector, count) for sector in range(count)]
                for sector, red in enumerate(red_pixels(picture, places, scratch)):
                    if red > DARK_PIXELS:
                        failures.append(f"{name} ({t} s): no hit shows, yet sector {sector} shows {red} red pixels")
    n = len(shows)
    print(f"{n} pictures: ammunition read on {ammo_read}, health on {health_read} of {alive} with the car alive, "
          f"crosshair on {crosshairs}, damage ring lit on {rings_lit}")
    if ammo_read * 4 < n * 3:
        failures.append("the ammunition could not be read on many pictures")
    if health_read * 2 < alive:
        failures.append("the health could not be read on many pictures")
    if crosshairs * 10 < n * 9:
        failures.append("the crosshair is missing from many pictures")
    if rings_lit == 0:
        failures.append("no picture shows driver 0's damage ring lit, though shooter 1 hits car 0")
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
