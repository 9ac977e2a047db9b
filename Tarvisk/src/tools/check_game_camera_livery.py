#!/usr/bin/env python3
"""Reads the game cameras demonstration's chase-camera pictures as a person
watching would look at the car: in each picture of the drive behind the
sandbox car (the chase camera, 20.5 s to 34 s), the middle of the lower half
where the car stands shows its livery in the team's green (the vehicle file's
first colour tinting the light paint), not an untinted white body. The
demonstration registers none of the game's effect sets, as many of ours do.

A pixel is livery green when its green is at least 90 of 255 and over 1.6 times
its red and its blue (the yard's grass is olive, its red near its green); white
when every channel is over 150 and they differ by under 60.

Fails when a picture is missing, when fewer than three in four pictures show at
least 150 green pixels in the car's place, or when any shows more white pixels
there than green ones.

Usage: check_game_camera_livery.py <picture folder>
"""
import os
import subprocess
import sys

# Pictures are kept every 0.5 s: the chase camera follows the car from 19.8 s until its first fixed view at 34.8 s.
CHASE_PICTURES = range(41, 69)
# The car's place in the chase camera's view, as fractions of the picture: left, top, right, bottom.
CAR_BOX = (0.36, 0.55, 0.64, 0.85)
LEAST_GREEN = 150
SHARE_SHOWING = 0.75


def pixels(path):
    """The picture's width, height and RGB bytes, through ImageMagick's binary PPM."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[at + 1:]


def count(path):
    width, height, rgb = pixels(path)
    left, top = int(CAR_BOX[0] * width), int(CAR_BOX[1] * height)
    right, bottom = int(CAR_BOX[2] * width), int(CAR_BOX[3] * height)
    green = white = 0
    for y in range(top, bottom):
        row = y * width * 3
        for x in range(left, right):
            r, g, b = rgb[row + 3 * x], rgb[row + 3 * x + 1], rgb[row + 3 * x + 2]
            if g >= 90 and g > 1.6 * r and g > 1.6 * b:
                green += 1
            elif min(r, g, b) > 150 and max(r, g, b) - min(r, g, b) < 60:
                white += 1
    return green, white


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    failures, showing = [], 0
    for index in CHASE_PICTURES:
        path = os.path.join(folder, "game_cameras_%d.png" % index)
        if not os.path.exists(path):
            failures.append("%s is missing" % path)
            continue
        green, white = count(path)
        print("game_cameras_%d.png: %d green, %d white pixels in the car's place" % (index, green, white))
        if green >= LEAST_GREEN:
            showing += 1
        if white > green:
            failures.append("game_cameras_%d.png shows the car white: %d white pixels, %d green" % (index, white,
                                                                                                 green))
    if showing < SHARE_SHOWING * len(CHASE_PICTURES):
        failures.append("only %d of %d chase pictures show the car's green livery" % (showing, len(CHASE_PICTURES)))
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
