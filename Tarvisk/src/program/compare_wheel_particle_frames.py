#!/usr/bin/env python3
"""Compares the start of the first race played with the wheel particles and without them
(on_off_run.sh): the same race in both, and the particles behind the cars' wheels in the first only.

- Both runs log the cars' positions every frame: they must be the same lines (the particles never reach the
  race's random stream or its physics).
- The run without them logs that the wheel particles were switched off, the other does not.
- Pictures are paired by race frame (picture number less the loading screen's frames, which differ between
  runs). A pair counts where the band of sky between the top HUD panels agrees, so both show the same view;
  in such a pair the box about the cars on the road (below the horizon, above the dashboard) must differ by
  particles: at least MIN_SHOWING pairs with MIN_PIXELS to MAX_PIXELS changed pixels there (more is another
  view).

Usage: compare_wheel_particle_frames.py <run with particles> <run without>   (each: run.log and frames/)
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_frames  # noqa: E402

PLAYING = re.compile(r"event states EventPlayingState \(frame ([0-9]+), loading frames ([0-9]+)\)")
SWITCHED_OFF = "wheel particles switched off"
# Boxes of the 640 x 360 pictures (x0, y0, x1, y1): the sky between the lap panel and the clock, and the road
# the cars drive on, between the horizon and the dashboard panels.
SKY = (210, 0, 510, 35)
ROAD = (0, 130, 640, 260)
# A pixel differs when its channels differ by more than this in sum (the rasteriser is exact between runs).
CHANGED = 30
# From the race's start, every STEP frames, for SPAN frames.
STEP = 5
SPAN = 270
MIN_AGREEING = 10
MIN_SHOWING = 5
MIN_PIXELS = 20
# More than this many changed pixels in the road box is another view the sky band missed, not particles.
MAX_PIXELS = 3000


def read_log(folder):
    with open(os.path.join(folder, "run.log"), errors="replace") as f:
        lines = f.read().splitlines()
    start = None
    for line in lines:
        m = PLAYING.search(line)
        if m:
            start = (int(m.group(1)), int(m.group(2)))
            break
    cars = [line.split("RaceTrack: ", 1)[1] for line in lines if "RaceTrack: cars at" in line]
    off = any(SWITCHED_OFF in line for line in lines)
    return start, cars, off


def changed(a, b, box):
    x0, y0, x1, y1 = box
    n = 0
    for y in range(y0, y1):
        ra, rb = a[y], b[y]
        for x in range(x0, x1):
            p, q = ra[x], rb[x]
            if abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2]) > CHANGED:
                n += 1
    return n


def main(on, off):
    on_start, on_cars, on_switched = read_log(on)
    off_start, off_cars, off_switched = read_log(off)
    problems = []
    if on_start is None or off_start is None:
        print("a run never reached the race")
        return 1
    if on_switched or not off_switched:
        problems.append("the switch did not act: switched off with particles %s, without %s" %
                        (on_switched, off_switched))
    if not on_cars or on_cars != off_cars:
        first = next((i for i, (a, b) in enumerate(zip(on_cars, off_cars)) if a != b), min(len(on_cars),
                                                                                            len(off_cars)))
        problems.append("the cars drove another race with the wheel particles (%d and %d position lines, first "
                        "difference at line %d)" % (len(on_cars), len(off_cars), first))
    frame0, on_loading = on_start
    _, off_loading = off_start
    agreeing = showing = 0
    for f in range(frame0 + STEP, frame0 + SPAN, STEP):
        paths = [os.path.join(folder, "frames", "frame_%06d.png" % (f + loading))
                 for folder, loading in ((on, on_loading), (off, off_loading))]
        if not all(os.path.exists(p) for p in paths):
            continue
        _, _, a = png_frames.read_png(paths[0])
        _, _, b = png_frames.read_png(paths[1])
        if len(a) < ROAD[3] or len(a[0]) < ROAD[2] or len(b) != len(a):
            problems.append("frame %d: pictures of another size" % f)
            break
        if changed(a, b, SKY):
            continue
        road = changed(a, b, ROAD)
        if road > MAX_PIXELS:
            continue
        agreeing += 1
        showing += road >= MIN_PIXELS
        print("frame %d: %d pixels of the road box differ" % (f, road))
    print("%d pairs show the same view, %d of them particles on the road" % (agreeing, showing))
    if agreeing < MIN_AGREEING:
        problems.append("only %d pairs show the same view (at least %d wanted)" % (agreeing, MIN_AGREEING))
    if showing < MIN_SHOWING:
        problems.append("only %d pairs show particles on the road (at least %d wanted)" % (showing, MIN_SHOWING))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
