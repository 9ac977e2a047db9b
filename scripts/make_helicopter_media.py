#!/usr/bin/env python3
"""Writes the hunt helicopter's drawn model, Tarvisk/media/SharedWorld/asset_configs/
Vehicle_Helicopter_01_small.ms3d, from the boxes of its hand-made OBJ beside it: one Milkshape group a box,
each triangle with its own face normal. The OBJ carries no normals and the engine's OBJ reader gives every
vertex an upward one, so the helicopter drawn from it was lit as one flat white shape against the sky; drawn
from this model its sides turn from the sun and shade as the solid they are.

usage: make_helicopter_media.py [OUTPUT_FILE]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_destructible_media import ms3d  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
FOLDER = os.path.join(ROOT, "Tarvisk", "media", "SharedWorld", "asset_configs")
SOURCE = os.path.join(FOLDER, "Vehicle_Helicopter_01_small.obj")


def groups_of(path):
    """The OBJ's objects as (name, triangles), each triangle three (x, y, z) corners as the faces wind them."""
    points, groups = [], []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "o":
                groups.append((words[1], []))
            elif words[0] == "v":
                points.append(tuple(float(w) for w in words[1:4]))
            elif words[0] == "f":
                if not groups:
                    raise ValueError("a face before the first object")
                corners = [points[int(w.split("/")[0]) - 1] for w in words[1:]]
                for k in range(1, len(corners) - 1):
                    groups[-1][1].append([corners[0], corners[k], corners[k + 1]])
    return groups


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(FOLDER, "Vehicle_Helicopter_01_small.ms3d")
    with open(out, "wb") as f:
        f.write(ms3d(groups_of(SOURCE)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
