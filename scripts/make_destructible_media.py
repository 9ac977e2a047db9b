#!/usr/bin/env python3
"""Writes the sandbox car's destructible shell meshes into Tarvisk/media/models/sandbox/destructible:
for every piece an intact, a dented and a loose Milkshape mesh (the group names become mesh names, so hooks
and lamps are small boxes of their own), and a convex hull of each piece as OBJ text.
The doors, the bonnet and the bumper are cut from each car class's drawn body (Tarvisk/media/models/
cars/<class>_body.3ds): the body's own faces where each piece lies, lifted 4 mm off them along their
normals, so a piece fits the body without a gap and hides nothing of it; the dented piece is crumpled out
by up to 3 cm about its middle. A cut piece keeps the livery coordinates of the body under it and the body's
material ("vehicle"), so the car that lays its body's pictures over it paints it as the body. The racer's pieces keep the plain names (the sandbox's destructible car draws
the racer body), the gunner's are prefixed "gunner_". The wheel is the car's generated wheel. The lamps stay boxes.
The hooks the joints hang on and the collision hulls keep their places, so the physics is unchanged.
All positions are in the car's axes (x right, y up, z forward), in metres.

usage: make_destructible_media.py [OUTPUT_FOLDER]
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ms3d_triangles import read_3ds, read_ms3d  # noqa: E402

FACES = [(0, 2, 1), (1, 2, 3), (4, 5, 6), (5, 7, 6), (0, 1, 4), (1, 5, 4),
         (2, 6, 3), (3, 6, 7), (0, 4, 2), (2, 4, 6), (1, 3, 5), (3, 7, 5)]


def corners(centre, half):
    return [(centre[0] + (half[0] if i & 1 else -half[0]),
             centre[1] + (half[1] if i & 2 else -half[1]),
             centre[2] + (half[2] if i & 4 else -half[2])) for i in range(8)]


def box_triangles(centre, half):
    c = corners(centre, half)
    return [[c[k] for k in f] for f in FACES]


def normal_of(t):
    u = [t[1][k] - t[0][k] for k in range(3)]
    v = [t[2][k] - t[0][k] for k in range(3)]
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = math.sqrt(sum(k * k for k in n)) or 1.0
    return tuple(k / length for k in n)


def ms3d(groups, material=None, painted=()):
    """A Milkshape 1.8 file (version 4) of (name, triangles) groups, each triangle three (x, y, z) corners
    or three (x, y, z, u, v) corners with their texture coordinates, or of (name, centre, half) boxes, twelve
    triangles each. With a material, the groups named in `painted` are drawn in it, the others in none."""
    groups = [(g[0], box_triangles(g[1], g[2])) if len(g) == 3 else g for g in groups]
    count = sum(len(tris) for _, tris in groups)
    if 3 * count > 65535:
        raise ValueError("a Milkshape file holds at most 65535 vertices")
    out = bytearray(b"MS3D000000") + struct.pack("<i", 4)
    out += struct.pack("<H", 3 * count)
    for g, (_, tris) in enumerate(groups):
        for t in tris:
            for v in t:
                out += struct.pack("<B3fbB", 1, *v[:3], -1, 1)
    out += struct.pack("<H", count)
    index = 0
    for g, (_, tris) in enumerate(groups):
        for t in tris:
            out += struct.pack("<H3H", 0, index, index + 1, index + 2)
            out += struct.pack("<9f", *(normal_of(t) * 3))
            out += struct.pack("<6f", *([v[3] if len(v) > 3 else 0.0 for v in t] +
                                        [v[4] if len(v) > 3 else 0.0 for v in t]))
            out += struct.pack("<BB", 1, g)
            index += 3
    out += struct.pack("<H", len(groups))
    first = 0
    for name, tris in groups:
        out += struct.pack("<B", 0) + name.encode("ascii").ljust(32, b"\0")[:32]
        out += struct.pack("<H", len(tris)) + struct.pack("<%dH" % len(tris), *range(first, first + len(tris)))
        out += struct.pack("<b", 0 if material and name in painted else -1)
        first += len(tris)
    if material:
        out += struct.pack("<H", 1)
        out += material.encode("ascii").ljust(32, b"\0")[:32]
        out += struct.pack("<16f", 0.2, 0.2, 0.2, 1, 0.8, 0.8, 0.8, 1, 0.1, 0.1, 0.1, 1, 0, 0, 0, 1)
        out += struct.pack("<ffB", 16.0, 1.0, 0) + b"\0" * 256  # shininess, transparency, mode, no pictures
    else:
        out += struct.pack("<H", 0)        # materials
    out += struct.pack("<ffi", 30.0, 0.0, 1)  # animation fps, current time, frames
    out += struct.pack("<H", 0)            # joints
    return bytes(out)


# Where each fitted piece lies on the body: the (x, y, z) box it is cut to, and the least part of a face's
# normal along the piece's facing axis (0 x, 1 y, 2 z), with its sign, for the face to be the piece's.
FITTED = {
    "door_left": ((-1.0, -0.7), (-0.2, 0.45), (-0.35, 0.75), (0, -1, 0.5)),
    "door_right": ((0.7, 1.0), (-0.2, 0.45), (-0.35, 0.75), (0, 1, 0.5)),
    "hood": ((-0.8, 0.8), (0.2, 1.0), (0.7, 1.9), (1, 1, 0.5)),
    "bumper": ((-0.9, 0.9), (-0.26, 0.05), (1.85, 2.01), (2, 1, 0.3)),
}
LIFT = 0.004   # metres a piece stands off the body's faces it covers
BODY_MATERIAL = "vehicle"  # the drawn body's material, which the cut pieces wear
DENT = 0.03    # metres the dented piece is crumpled out at its middle


def clip(polygon, axis, bound, keep_below):
    """The part of a convex polygon on one side of the plane where coordinate `axis` is `bound`; a corner's
    texture coordinates, if it has them, are cut with it."""
    inside = (lambda p: p[axis] <= bound) if keep_below else (lambda p: p[axis] >= bound)
    out = []
    for i, p in enumerate(polygon):
        q = polygon[(i + 1) % len(polygon)]
        if inside(p):
            out.append(p)
        if inside(p) != inside(q):
            f = (bound - p[axis]) / (q[axis] - p[axis])
            out.append(tuple(p[k] + (q[k] - p[k]) * f for k in range(len(p))))
    return out


def cut(body, region):
    """The body's faces that look the piece's way, cut to the piece's box and lifted off the body along their
    normals: the piece covers the body's own surface there, edge to edge."""
    ranges = region[:3]
    axis, sign, least = region[3]
    out = []
    for t in body:
        n = normal_of(t)
        if n[axis] * sign < least:
            continue
        polygon = list(t)
        for k in range(3):
            polygon = clip(polygon, k, ranges[k][0], False)
            polygon = clip(polygon, k, ranges[k][1], True) if polygon else polygon
            if not polygon:
                break
        if len(polygon) < 3:
            continue
        lifted = [tuple(p[k] + n[k] * LIFT for k in range(3)) + tuple(p[3:]) for p in polygon]
        for i in range(1, len(lifted) - 1):
            tri = [lifted[0], lifted[i], lifted[i + 1]]
            u = [tri[1][k] - tri[0][k] for k in range(3)]
            v = [tri[2][k] - tri[0][k] for k in range(3)]
            cross = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
            if sum(c * c for c in cross) > 1e-12:
                out.append(tri)
    if not out:
        raise ValueError("no face of the body lies where the piece does")
    return out


def dented(tris, facing):
    """The piece crumpled: each corner pushed out along the piece's facing axis, most about its middle and in a
    ripple of creases, by its place alone, so the faces stay joined (the body lies under the piece, so a dent
    pressed in would vanish beneath it)."""
    axis, sign = facing
    pts = [p for t in tris for p in t]
    lo = [min(p[k] for p in pts) for k in range(3)]
    hi = [max(p[k] for p in pts) for k in range(3)]
    centre = [(lo[k] + hi[k]) / 2.0 for k in range(3)]
    reach = max(max(hi[k] - lo[k] for k in range(3)) / 2.0, 1e-6)
    out = []
    for t in tris:
        moved = []
        for p in t:
            r = math.sqrt(sum((p[k] - centre[k]) ** 2 for k in range(3))) / reach
            crease = 0.5 + 0.5 * math.sin(17.0 * p[0] + 11.0 * p[1] + 13.0 * p[2])
            depth = DENT * max(0.0, 1.0 - r * r) * (0.4 + 0.6 * crease)
            moved.append(tuple(p[k] + (sign * depth if k == axis else 0.0) for k in range(3)) + tuple(p[3:]))
        out.append(moved)
    return out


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
    media = os.path.join(here, "..", "Tarvisk", "media")
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(media, "models", "sandbox", "destructible")
    os.makedirs(folder, exist_ok=True)
    wheel = read_ms3d(os.path.join(media, "models", "cars", "wheel.ms3d"))

    def write(name, data):
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(os.path.join(folder, name), mode) as f:
            f.write(data)

    for car, prefix in (("racer", ""), ("gunner", "gunner_")):
        body = read_3ds(os.path.join(media, "models", "cars", car + "_body.3ds"))
        for name, (centre, half, extras) in PIECES.items():
            if name in FITTED:
                intact = cut(body, FITTED[name])
                pressed = dented(intact, FITTED[name][3][:2])
            elif prefix:
                continue  # the lamps are one pair of boxes for every class
            else:
                dented_half = (half[0] * 0.97, half[1] * 0.9, half[2] * 0.97)
                dented_centre = (centre[0], centre[1] - 0.02, centre[2])
                intact = box_triangles(centre, half)
                pressed = box_triangles(dented_centre, dented_half)
            # Only a piece cut from the body wears the body's material; the lamps and the hooks wear none.
            material, painted = (BODY_MATERIAL, {name}) if name in FITTED else (None, ())
            write(prefix + name + ".ms3d", ms3d([(name, intact)] + extras, material, painted))
            write(prefix + name + "_dented.ms3d", ms3d([(name, pressed)] + extras, material, painted))
            write(prefix + name + "_loose.ms3d", ms3d([(name, pressed)], material, painted))
    for name, (centre, half, extras) in PIECES.items():
        write(name + ".obj", obj(centre, half, name))
    write("base.obj", obj(BASE[0], BASE[1], "shell base"))
    write("wheel.ms3d", ms3d([("wheel", wheel)]))
    write("wheel.obj", obj(WHEEL[0], WHEEL[1], "wheel"))


if __name__ == "__main__":
    main()
