#!/usr/bin/env python3
"""Reads the polygon trigger's answers (PolygonContainmentDump) from stdin and asks shapely the same question for
every point; points within a hair of the outline, where the two may round differently, are not compared."""
import sys

from shapely.geometry import Point, Polygon

EDGE = 1e-4


def main():
    polygon = None
    checked = disagreements = 0
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "poly":
            values = [float(w) for w in words[1:]]
            polygon = Polygon(list(zip(values[0::2], values[1::2])))
            continue
        x, z, inside = float(words[1]), float(words[2]), words[3] == "1"
        point = Point(x, z)
        if polygon.exterior.distance(point) < EDGE:
            continue
        checked += 1
        if polygon.contains(point) != inside:
            disagreements += 1
            print(f"disagree at ({x}, {z}): trigger {inside}, shapely {not inside}")
    print(f"{checked} points checked, {disagreements} disagreements")
    return 1 if disagreements or checked < 1000 else 0


if __name__ == "__main__":
    sys.exit(main())
