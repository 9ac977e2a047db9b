#!/usr/bin/env python3
"""Compares the fight on the yard played with particles and without them (combat_particles_run.sh): the dust the
gatlings' rounds throw up where they strike the wreck, and the wreck's smoke, show in the first run only.

Both runs must be the same fight: their logs agree line for line once the lines of the muzzle flash (which only the
first run draws) and the switch are left out, numbers within a small tolerance. The last two pictures, both taken
after the wreck has been watched (the fight's kill frame plus AFTER_KILL), are the wreck under the gatlings' fire
and the wreck at the end. The camera looks at the wreck, so it stands in the middle of both.
- Dust: the box round the wreck holds at least MIN_DUST more pixels of the dust's tan with the particles than
  without (the sparks of the same hits, which the collision particles throw, are yellow and not counted).
- Smoke: the box over the wreck is darker with the particles by at least MIN_DARKER grey levels beyond what a box
  of the wall beside it changes (the light of the whole picture moves a little with the particles).

Usage: check_combat_particles.py <run with particles> <run without>   (each: run.log and work/)
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "program", "tests"))
import png_frames  # noqa: E402

SWITCHED_OFF = "particle engine switched off"
# Lines that differ with the particles: the flash's particles and pixels, the device and the switch.
PARTICLE_LINE = re.compile(r"muzzle flash particles live|pixels in the flash's colour|^D3D9 GL device|" + SWITCHED_OFF)
KILL = re.compile(r"^frame ([0-9]+): B destroyed")
PICTURE = re.compile(r"^car_combat_([0-9]+)\.png$")
NUMBER = re.compile(r"-?[0-9]+(?:\.[0-9]+)?")
# CarCombatDemo's kAfterKill: the frames the wreck is watched before the gatlings beside it open fire.
AFTER_KILL = 60
# Boxes as shares of the picture (x0, y0, x1, y1).
WRECK = (0.40, 0.30, 0.56, 0.55)
OVER_WRECK = (0.42, 0.0, 0.62, 0.45)
WALL = (0.75, 0.0, 0.95, 0.25)
MIN_DUST = 1500
MIN_DARKER = 20.0
# Numbers of the two logs may differ by this much (the wreck's tumble is not repeated to the last digit).
NUMBER_TOLERANCE = 0.05


def log_lines(run):
    with open(os.path.join(run, "run.log"), errors="replace") as f:
        return [line.rstrip("\n") for line in f]


def same_fight(on, off):
    """None when the logs tell the same fight, else what differs."""
    a = [line for line in on if not PARTICLE_LINE.search(line)]
    b = [line for line in off if not PARTICLE_LINE.search(line)]
    if len(a) != len(b):
        return f"the logs hold {len(a)} and {len(b)} lines"
    for x, y in zip(a, b):
        if NUMBER.sub("#", x) != NUMBER.sub("#", y):
            return f"the logs part at\n  {x}\n  {y}"
        for p, q in zip(NUMBER.findall(x), NUMBER.findall(y)):
            if abs(float(p) - float(q)) > NUMBER_TOLERANCE:
                return f"the logs part at\n  {x}\n  {y}"
    return None


def dust_pixels(rows, box):
    """Pixels of the dust's light tan: a little more red than green and more green than blue, unlike the sparks'
    yellow (hardly any blue), the track's sand (as much green as red) and the car's red."""
    count = 0
    for r, g, b in png_frames.region(rows, *box):
        if r >= 190 and b >= 130 and 10 <= r - g <= 45 and 40 <= r - b <= 90:
            count += 1
    return count


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    on, off = sys.argv[1], sys.argv[2]
    logs = [log_lines(run) for run in (on, off)]
    if not any(SWITCHED_OFF in line for line in logs[1]):
        print("the run without particles does not say the engine was off")
        return 1
    if any(SWITCHED_OFF in line for line in logs[0]):
        print("the run with particles says the engine was off")
        return 1
    differs = same_fight(*logs)
    if differs:
        print("not the same fight: " + differs)
        return 1
    kills = [int(m.group(1)) for m in (KILL.match(line) for line in logs[0]) if m]
    if len(kills) != 1:
        print("the fight logs %d kills" % len(kills))
        return 1
    numbers = []
    for run in (on, off):
        found = [PICTURE.match(name) for name in os.listdir(os.path.join(run, "work"))]
        numbers.append(sorted(int(m.group(1)) for m in found if m and int(m.group(1)) > kills[0] + AFTER_KILL))
    if numbers[0] != numbers[1] or len(numbers[0]) != 2:
        print(f"the wreck's last pictures are {numbers[0]} and {numbers[1]}, not the same two")
        return 1
    pictures = []
    for number in numbers[0]:
        pictures.append([png_frames.read_png(os.path.join(run, "work", "car_combat_%d.png" % number))[2]
                         for run in (on, off)])
    failures = []
    dust, smoke = pictures
    wreck_more = dust_pixels(dust[0], WRECK) - dust_pixels(dust[1], WRECK)
    print(f"frame {numbers[0][0]}: {wreck_more:+d} pixels of the dust's colour round the wreck")
    if wreck_more < MIN_DUST:
        failures.append(f"frame {numbers[0][0]}: no dust where the rounds strike the wreck")
    over = png_frames.box_grey(smoke[0], OVER_WRECK) - png_frames.box_grey(smoke[1], OVER_WRECK)
    wall = png_frames.box_grey(smoke[0], WALL) - png_frames.box_grey(smoke[1], WALL)
    print(f"frame {numbers[0][1]}: over the wreck {over:+.1f} grey levels, the wall beside it {wall:+.1f}")
    if over - wall > -MIN_DARKER:
        failures.append(f"frame {numbers[0][1]}: no smoke over the wreck")
    if failures:
        print("\n".join(failures))
        return 1
    print("the rounds' dust at the wreck and the wreck's smoke show with the particles, not without them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
