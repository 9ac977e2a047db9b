#!/usr/bin/env python3
"""Writes the sandbox car's destructible shell meshes into Tarvisk/media/models/sandbox/destructible:
for every piece an intact, a dented and a loose Milkshape mesh (boxes; the group names become mesh names,
so hooks and lamps are small boxes of their own), and a convex hull of each piece as OBJ text.
All positions are in the car's axes (x right, y up, z forward), in metres.

usage: make_destructible_media.py [OUTPUT_FOLDER]
"""
import os
import struct
import sys

FACES = [(0, 2, 1), (1, 2, 3), (4, 5, 6), (5, 7, 6), (0, 1, 4), (1, 5, 4),
         (2, 6, 3), (3, 6, 7), (0, 4, 2), (2, 4, 6), (1, 3, 5), (3, 7, 5)]


def corners(centre, half):
    return [(centre[0] + (half[0] if i & 1 else -half[0]),
             centre[1] + (half[1] if i & 2 else -half[1]),
             centre[2] + (half[2] if i & 4 else -half[2])) for i in range(8)]


def ms3d(boxes):
    """A Milkshape 1.8 file (version 4): one group of twelve triangles per (name, centre, half) box."""
    out = bytearray(b"MS3D000000") + struct.pack("<i", 4)
    out += struct.pack("<H", 8 * len(boxes))
    for _, centre, half in boxes:
        for v in corners(centre, half):
            out += struct.pack("<B3fbB", 1, *v, -1, 1)
    out += struct.pack("<H", 12 * len(boxes))
    for g in range(len(boxes)):
        for f in FACES:
            out += struct.pack("<H3H", 0, *(g * 8 + k for k in f))
            out += struct.pack("<9f", *([0.0, 1.0, 0.0] * 3))
            out += struct.pack("<6f", *([0.0] * 6))
            out += struct.pack("<BB", 1, g)
    out += struct.pack("<H", len(boxes))
    for g, (name, _, _) in enumerate(boxes):
        out += struct.pack("<B", 0) + name.encode("ascii").ljust(32, b"\0")[:32]
        out += struct.pack("<H", 12) + struct.pack("<12H", *range(g * 12, g * 12 + 12)) + struct.pack("<b", -1)
    out += struct.pack("<H", 0)            # materials
    out += struct.pack("<ffi", 30.0, 0.0, 1)  # animation fps, current time, frames
    out += struct.pack("<H", 0)            # joints
    return bytes(out)


def obj(centre, half, title):
    lines = ["# " + title + ": the convex hull of the piece, in the car's axes."]
    lines += ["v %.4f %.4f %.4f" % v for v in corners(centre, half)]
    lines += ["f %d %d %d" % tuple(k + 1 for k in f) for f in FACES]
    return "\n".join(lines) + "\n"


# name: (body centre, body half size, extra named boxes)
PIECES = {
    "door_left": ((-0.93, 0.1, 0.2), (0.04, 0.3, 0.55), [("hook", (-0.93, 0.1, 0.76), (0.02, 0.02, 0.02))]),
    "door_right": ((0.93, 0.1, 0.2), (0.04, 0.3, 0.55), [("hook", (0.93, 0.1, 0.76), (0.02, 0.02, 0.02))]),
    "hood": ((0.0, 0.4, 1.3), (0.8, 0.04, 0.6), [("hook", (0.0, 0.4, 0.69), (0.02, 0.02, 0.02))]),
    "bumper": ((0.0, -0.1, 2.06), (0.85, 0.12, 0.1), [("hook", (0.0, -0.1, 1.95), (0.02, 0.02, 0.02))]),
    "lamp_front": ((-0.6, 0.15, 2.0), (0.12, 0.07, 0.05), [("lamp", (-0.6, 0.15, 2.06), (0.02, 0.02, 0.02))]),
    "lamp_rear": ((0.6, 0.15, -2.0), (0.12, 0.07, 0.05), [("lamp", (0.6, 0.15, -2.06), (0.02, 0.02, 0.02))]),
}
BASE = ((0.0, 0.0, 0.0), (0.85, 0.3, 1.9))
WHEEL = ((0.0, 0.0, 0.0), (0.12, 0.35, 0.35))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "Tarvisk", "media", "models", "sandbox", "destructible")
    os.makedirs(folder, exist_ok=True)

    def write(name, data):
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(os.path.join(folder, name), mode) as f:
            f.write(data)

    for name, (centre, half, extras) in PIECES.items():
        dented_half = (half[0] * 0.97, half[1] * 0.9, half[2] * 0.97)
        dented_centre = (centre[0], centre[1] - 0.02, centre[2])
        write(name + ".ms3d", ms3d([(name, centre, half)] + extras))
        write(name + "_dented.ms3d", ms3d([(name, dented_centre, dented_half)] + extras))
        write(name + "_loose.ms3d", ms3d([(name, dented_centre, dented_half)]))
        write(name + ".obj", obj(centre, half, name))
    write("base.obj", obj(BASE[0], BASE[1], "shell base"))
    write("wheel.ms3d", ms3d([("wheel", WHEEL[0], WHEEL[1])]))
    write("wheel.obj", obj(WHEEL[0], WHEEL[1], "wheel"))


if __name__ == "__main__":
    main()
