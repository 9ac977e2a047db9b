#!/usr/bin/env python3
"""Compares the first race's countdown played with the particle engine and without it (on_off_run.sh): the smoke
stack beside the start straight sends up its plume in the first run only.

Pictures are paired by race frame (picture number less the loading screen's frames, which differ between runs),
at frames of the countdown where the camera stands behind the player's car with the stack's chimney in view.
In each pair the box over the chimney must be lighter with the particles by at least MIN_LIGHTER grey levels
on average (the plume is pale against the sky), and a box of open sky beside it must agree within CONTROL, so
that the difference is the plume and not another view. The run without the engine must log that it was off.

Usage: check_plume_frames.py <run with particles> <run without>   (each: run.log and frames/)
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_frames  # noqa: E402

PLAYING = re.compile(r"event states EventPlayingState \(frame ([0-9]+), loading frames ([0-9]+)\)")
SWITCHED_OFF = "particle engine switched off"
# Boxes as shares of the picture (x0, y0, x1, y1): over the chimney, where the plume rises, and open sky
# between it and the countdown's digits.
PLUME = (0.195, 0.0, 0.273, 0.167)
SKY = (0.33, 0.0, 0.40, 0.12)
MIN_LIGHTER = 8.0
CONTROL = 2.0
# Frames before the race starts (the countdown's last 2 s, the camera behind the grid).
BEFORE_START = (64, 49, 34, 19)


def race_start_picture(run):
    """The picture number of the race's first frame: its engine frame and the loading screen's frames so far."""
    with open(os.path.join(run, "run.log"), errors="replace") as f:
        for line in f:
            m = PLAYING.search(line)
            if m:
                return int(m.group(1)) + int(m.group(2))
    return None


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    on, off = sys.argv[1], sys.argv[2]
    with open(os.path.join(off, "run.log"), errors="replace") as f:
        if SWITCHED_OFF not in f.read():
            print("the run without particles does not say the engine was off")
            return 1
    runs = (on, off)
    starts = [race_start_picture(run) for run in runs]
    if None in starts:
        print("a run never started its race")
        return 1
    failures = []
    for before in BEFORE_START:
        paths = [os.path.join(run, "frames", "frame_%06d.png" % (start - before)) for run, start in zip(runs, starts)]
        missing = [path for path in paths if not os.path.exists(path)]
        if missing:
            failures += [f"{path} is missing" for path in missing]
            continue
        greys = []
        for path in paths:
            _, _, rows = png_frames.read_png(path)
            greys.append((png_frames.box_grey(rows, PLUME), png_frames.box_grey(rows, SKY)))
        lighter = greys[0][0] - greys[1][0]
        sky = abs(greys[0][1] - greys[1][1])
        print(f"{before} frames before the start: plume box {greys[0][0]:.1f} against {greys[1][0]:.1f} "
              f"({lighter:+.1f}), sky {greys[0][1]:.1f} against {greys[1][1]:.1f}")
        if sky > CONTROL:
            failures.append(f"{before} frames before the start the open sky differs by {sky:.1f}: not the same view")
        elif lighter < MIN_LIGHTER:
            failures.append(f"{before} frames before the start no plume: the box is only {lighter:+.1f} lighter")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"the plume shows over the stack in {len(BEFORE_START)} countdown pictures, none without the engine")
    return 0


if __name__ == "__main__":
    sys.exit(main())
