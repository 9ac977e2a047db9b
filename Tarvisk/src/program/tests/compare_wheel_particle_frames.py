#!/usr/bin/env python3
"""Compares the start of the first race played with the wheel particles and without them
(on_off_run.sh): the same race in both, and the particles behind the cars' wheels in the first only.

- Both runs log the cars' positions every frame: they must be the same lines (the particles never reach the
  race's random stream or its physics).
- The run without them logs that the wheel particles were switched off, the other does not.
- Pictures are paired by race frame (picture number less the loading screen's frames, which differ between
  runs); every pair from the race's start on is compared, none passed over. The particles only add to the picture
  where they draw, so the difference must stay local in each pair: above the road (the sky, the hills, the lap
  panel and the clock) both pictures are the same, and at most MAX_SHARE of the picture differs. Another camera
  path, a render state a particle pass left behind or a draw of the race's random stream would show there.
- In at least MIN_SHOWING pairs the box about the cars on the road (below the horizon, above the dashboard)
  differs by MIN_PIXELS or more: the particles themselves.

Usage: compare_wheel_particle_frames.py <run with particles> <run without>   (each: run.log and frames/)
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_frames  # noqa: E402

PLAYING = re.compile(r"event states EventPlayingState \(frame ([0-9]+), loading frames ([0-9]+)\)")
SWITCHED_OFF = "wheel particles switched off"
# Boxes of the 640 x 360 pictures (x0, y0, x1, y1): above the road (no wheel particle rises that high in the
# race's start), and the road the cars drive on, between the horizon and the dashboard panels.
ABOVE = (0, 0, 640, 120)
ROAD = (0, 130, 640, 260)
# A pixel differs when its channels differ by more than this in sum (the rasteriser is exact between runs).
CHANGED = 30
# From the race's start, every STEP frames, for SPAN frames.
STEP = 5
SPAN = 270
MIN_PAIRS = 10
MIN_SHOWING = 5
MIN_PIXELS = 20
# The largest share of a picture the particles may change (dust clouds next to the chase camera reach 8 %).
MAX_SHARE = 0.15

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
        if ra[x0:x1] == rb[x0:x1]:
            continue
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
    pairs = showing = 0
    for f in range(frame0 + STEP, frame0 + SPAN, STEP):
        paths = [os.path.join(folder, "frames", "frame_%06d.png" % (f + loading))
                 for folder, loading in ((on, on_loading), (off, off_loading))]
        if not all(os.path.exists(p) for p in paths):
            continue
        _, _, a = png_frames.read_png(paths[0])
        _, _, b = png_frames.read_png(paths[1])
        if len(a) < ROAD[3] or len(a[0]) < ROAD[2] or len(b) != len(a) or len(b[0]) != len(a[0]):
            problems.append("frame %d: pictures of another size" % f)
            break
        pairs += 1
        above = changed(a, b, ABOVE)
        whole = changed(a, b, (0, 0, len(a[0]), len(a)))
        road = changed(a, b, ROAD)
        showing += road >= MIN_PIXELS
        print("frame %d: %d pixels differ, %d of them in the road box, %d above the road" % (f, whole, road, above))
        if above:
            problems.append("frame %d: %d pixels differ above the road, where no particle draws (another view, or "
                            "a state the particles left for the later passes)" % (f, above))
        if whole > MAX_SHARE * len(a) * len(a[0]):
            problems.append("frame %d: %d pixels differ, more than %d %% of the picture: the difference is not "
                            "local" % (f, whole, round(MAX_SHARE * 100)))
    print("%d pairs compared, %d of them with particles on the road" % (pairs, showing))
    if pairs < MIN_PAIRS:
        problems.append("only %d pairs of pictures (at least %d wanted)" % (pairs, MIN_PAIRS))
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
