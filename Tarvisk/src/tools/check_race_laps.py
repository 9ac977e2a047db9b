#!/usr/bin/env python3
"""Checks the lap times and finishing order a race program logged against
those computed here from the logged car positions crossing the race's gates.

Usage: check_race_laps.py <positions.csv> <laps.csv>

positions.csv: "gate,x1,z1,x2,z2" lines (each gate's posts, in track order,
the start gate first), "start,t" (the race start) and one "car,t,i,x,z" line
per car and frame. laps.csv: one "i,lap,t,lap_time,place" line per finished
lap, the place the race gave the car in that frame. A lap ends in the frame
the car's path crosses the start gate's segment, having crossed every other
gate in order since it opened; the first crossing opens lap one, whose time
runs from the race start. Times must agree to one frame; the cars that drove
every lap are placed by their computed finishes, ahead of those that did not.
"""
import sys

FRAME = 1.0 / 60.0


def side(ax, az, bx, bz, px, pz):
    return (bx - ax) * (pz - az) - (bz - az) * (px - ax)


def crosses(p, q, a, b):
    d1 = side(a[0], a[1], b[0], b[1], p[0], p[1])
    d2 = side(a[0], a[1], b[0], b[1], q[0], q[1])
    d3 = side(p[0], p[1], q[0], q[1], a[0], a[1])
    d4 = side(p[0], p[1], q[0], q[1], b[0], b[1])
    return d1 * d2 < 0 and d3 * d4 < 0


def main(positions_path, laps_path):
    gates = []
    start = None
    paths = {}
    with open(positions_path) as f:
        for line in f:
            parts = line.strip().split(",")
            if parts[0] == "gate":
                x1, z1, x2, z2 = map(float, parts[1:5])
                gates.append(((x1, z1), (x2, z2)))
            elif parts[0] == "start":
                start = float(parts[1])
            elif parts[0] == "car":
                paths.setdefault(int(parts[2]), []).append((float(parts[1]), float(parts[3]), float(parts[4])))
    logged = {}
    with open(laps_path) as f:
        for line in f:
            i, lap, t, lap_time, place = line.strip().split(",")
            logged.setdefault(int(i), []).append((int(lap), float(t), float(lap_time), int(place)))
    return check(gates[0] if gates else None, start, paths, logged, FRAME, gates=gates or None)


def lap_ends(path, gates):
    """The times at which a car's path ends a lap: gates[0] is the start gate, the rest follow in track order.
    A car passes its gates in order: crossing any other gate than the one it is due at counts for nothing,
    and crossing the start gate ends a lap only when every other gate was crossed, in order, since the
    crossing that opened it. The first crossing of the start gate opens lap one."""
    due = 0
    opened = False
    ends = []
    for p, q in zip(path, path[1:]):
        for k, g in enumerate(gates):
            if k != due or not crosses(p[1:], q[1:], g[0], g[1]):
                continue
            if k == 0:
                if opened:
                    ends.append(q[0])
                opened = True
            due = (k + 1) % len(gates)
            break
    return ends


def check(gate, start, paths, logged, frame, laps=None, gates=None):
    """gate: the start gate's two posts (x, z); start: the race start; paths: car -> [(t, x, z)] by frame;
    logged: car -> [(lap, t, lap_time, place)]; frame: the frame's length in seconds; laps: the race's laps
    (by default the most any car logged); gates: every gate's posts in track order, the start gate first
    (by default the start gate alone). Returns 0 when the logged laps and places agree with the crossings,
    else 1.

    A car that drove every lap is placed by its finish among those that finished. A car that did not is
    behind, at its last lap, every car that had finished or done more laps by then, and ahead of every car
    that had done fewer: cars on its own lap may be either side of it."""
    if gate is None or start is None or not paths or not logged:
        print("FAILED: the logs hold no race")
        return 1
    if laps is None:
        laps = max(len(v) for v in logged.values())
    failures = 0
    ends = {car: lap_ends(path, gates or [gate]) for car, path in paths.items()}
    finish = {}
    for car, car_laps in sorted(logged.items()):
        computed = []
        last = start
        for t in ends.get(car, []):
            computed.append((t, t - last))
            last = t
        for k, (lap, t, lap_time, _) in enumerate(car_laps):
            if k >= len(computed):
                print("car %s lap %d: logged at %.2f s, no crossing found" % (car, lap, t))
                failures += 1
                continue
            ct, clap = computed[k]
            ok = abs(ct - t) <= frame + 1e-6 and abs(clap - lap_time) <= 2 * frame + 1e-6
            print("car %s lap %d: logged %.2f s (lap %.2f s), crossing %.2f s (lap %.2f s)%s"
                  % (car, lap, t, lap_time, ct, clap, "" if ok else "  MISMATCH"))
            failures += not ok
        if min(len(computed), laps) > len(car_laps):
            print("car %s: %d laps by the crossings, %d logged  MISMATCH" % (car, min(len(computed), laps),
                                                                        len(car_laps)))
            failures += 1
        elif len(computed) >= len(car_laps):
            finish[car] = (computed[len(car_laps) - 1][0], len(car_laps), car_laps[-1][3])
    for car in sorted(set(ends) - set(logged)):
        if ends[car]:
            print("car %s: %d laps by the crossings, none logged  MISMATCH" % (car, min(len(ends[car]), laps)))
            failures += 1

    def done_by(car, t):
        return min(sum(1 for e in ends.get(car, []) if e <= t + 1e-6), laps)

    finishers = sorted((c for c in finish if finish[c][1] >= laps), key=lambda c: finish[c][0])
    print("finishing order by the crossings:", " ".join(str(c) for c in finishers))
    for rank, car in enumerate(finishers, 1):
        if finish[car][2] != rank:
            print("car %s: place %d logged, %d by the crossings  MISMATCH" % (car, finish[car][2], rank))
            failures += 1
    for car in sorted(c for c in finish if finish[c][1] < laps):
        t, done, place = finish[car]
        others = [c for c in ends if c != car]
        ahead = sum(1 for c in others if done_by(c, t) > done or (c in finishers and finish[c][0] <= t + 1e-6))
        behind = sum(1 for c in others if done_by(c, t) < done)
        ok = ahead + 1 <= place <= len(ends) - behind
        print("car %s, %d of %d laps: place %d logged at %.2f s, %d to %d by the crossings%s"
              % (car, done, laps, place, t, ahead + 1, len(ends) - behind, "" if ok else "  MISMATCH"))
        failures += not ok
    print("FAILED" if failures else "laps agree with the crossings")
    return 1 if failures else 0

if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
