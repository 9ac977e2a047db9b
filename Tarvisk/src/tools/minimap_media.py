#!/usr/bin/env python3
"""Draws the race map's icons and the yard's map picture.

Usage: minimap_media.py <media folder> [<yard height grid>]

Writes hud/minimap/*.png (64 x 64 icons, simple shapes: the race map tints
them white, so their colours are their own) and levels/yard/yard_minimap.png
(256 x 256, the yard's height grid from -96 to 96 in x and z, shaded from
the north-west and coloured by height, the flat road grey; the picture's
first row is the smallest z). The output depends
on nothing but this file and the height grid, so a second run writes the same
bytes.
"""
import math
import os
import struct
import sys
import zlib

ICON = 64
SAMPLES = 4  # per pixel side, for smooth edges

# The yard's height grid: 257 x 257 little-endian floats, rows along z, 4 world units apart.
GRID_SIDE = 257
GRID_SPACING = 4.0
# The picture shows the world from -96 to 96 in x and z: the yard, its loop and the hills round it.
MAP_SIDE = 256
MAP_HALF = 96.0
# The road and the yard lie flat just under 0; the hills reach about 100.
ROAD_HEIGHT = 0.5
HILL_TOP = 100.0


def png(width, height, rows):
    """rows: a list of bytes objects of width * 4 (R, G, B, A)."""
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def icon(shape):
    """shape(u, v) -> (r, g, b, a) or None, u and v from -1 to 1, v up."""
    rows = []
    for y in range(ICON):
        row = bytearray()
        for x in range(ICON):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    u = ((x + (sx + 0.5) / SAMPLES) / ICON) * 2.0 - 1.0
                    v = 1.0 - ((y + (sy + 0.5) / SAMPLES) / ICON) * 2.0
                    c = shape(u, v)
                    if c is None:
                        continue
                    # Premultiplied while summing, so edges fade without a dark fringe.
                    acc[0] += c[0] * c[3]
                    acc[1] += c[1] * c[3]
                    acc[2] += c[2] * c[3]
                    acc[3] += c[3]
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            if a > 0:
                row += bytes([round(acc[0] / acc[3] * 255), round(acc[1] / acc[3] * 255),
                              round(acc[2] / acc[3] * 255), round(a * 255)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(row)
    return png(ICON, ICON, rows)


WHITE = (1.0, 1.0, 1.0, 1.0)
FRIEND = (0.25, 0.6, 1.0, 1.0)
ENEMY = (1.0, 0.25, 0.2, 1.0)
ENEMY_DEAD = (0.45, 0.1, 0.08, 1.0)
EMPTY = (0.6, 0.6, 0.6, 1.0)
OCCUPIED = (1.0, 0.7, 0.1, 1.0)


def car(fill, crossed=False):
    def shape(u, v):
        r = math.hypot(u, v)
        if crossed and r < 0.8 and (abs(u - v) < 0.16 or abs(u + v) < 0.16):
            return WHITE
        if r < 0.62:
            return fill
        if r < 0.8:
            return WHITE
        return None
    return shape


def turret(fill, hollow=False):
    # A square base with a barrel along +v; the race map turns it the way the turret aims.
    def shape(u, v):
        if abs(u) < 0.12 and 0.0 < v < 0.95:
            return WHITE
        edge = max(abs(u), abs(v + 0.15))
        if edge < 0.5:
            if hollow and edge < 0.32:
                return None
            return fill if edge < 0.38 else WHITE
        return None
    return shape


def ring(u, v):
    r = math.hypot(u, v)
    if 0.82 < r < 0.97:
        return (1.0, 1.0, 1.0, 1.0)
    return None


def damage_wedge(u, v):
    # A red arc on top that points away from the screen's centre; the ring turns one per sector.
    r = math.hypot(u, v)
    if v <= 0.0 or not 0.5 < r < 0.95 or abs(math.atan2(u, v)) > math.radians(32.0):
        return None
    return (1.0, 0.18, 0.12, 0.35 + 0.65 * (r - 0.5) / 0.45)


ICONS = {
    "enemy_dmg_indicator_icon.png": damage_wedge,
    "car_icon.png": car(FRIEND),
    "enemy_car_icon.png": car(ENEMY),
    "enemy_car_icon_dead.png": car(ENEMY_DEAD, crossed=True),
    "turret_icon.png": turret(FRIEND),
    "enemy_turret_icon.png": turret(ENEMY),
    "empty_turret.png": turret(EMPTY, hollow=True),
    "occupied_turret_icon.png": turret(OCCUPIED),
    "THE_RING.png": ring,
}


def yard_map(grid_path):
    data = open(grid_path, "rb").read()
    if len(data) != GRID_SIDE * GRID_SIDE * 4:
        raise ValueError("%s: %d bytes, not a %d x %d height grid" % (grid_path, len(data), GRID_SIDE, GRID_SIDE))
    h = struct.unpack("<%df" % (GRID_SIDE * GRID_SIDE), data)
    half = (GRID_SIDE - 1) * 0.5 * GRID_SPACING

    def at(x, z):
        """The height at a world point, between the grid's samples."""
        fc = min(max((x + half) / GRID_SPACING, 0.0), GRID_SIDE - 1.001)
        fr = min(max((z + half) / GRID_SPACING, 0.0), GRID_SIDE - 1.001)
        c, r = int(fc), int(fr)
        u, v = fc - c, fr - r
        top = h[r * GRID_SIDE + c] * (1 - u) + h[r * GRID_SIDE + c + 1] * u
        bottom = h[(r + 1) * GRID_SIDE + c] * (1 - u) + h[(r + 1) * GRID_SIDE + c + 1] * u
        return top * (1 - v) + bottom * v

    light = (-0.5, 0.7, -0.5)
    ln = math.sqrt(sum(x * x for x in light))
    light = tuple(x / ln for x in light)
    step = 2.0 * MAP_HALF / MAP_SIDE
    rows = []
    for y in range(MAP_SIDE):
        row = bytearray()
        for x in range(MAP_SIDE):
            wx = -MAP_HALF + (x + 0.5) * step
            wz = -MAP_HALF + (y + 0.5) * step
            height = at(wx, wz)
            n = (-(at(wx + 2, wz) - at(wx - 2, wz)) / 4.0, 1.0, -(at(wx, wz + 2) - at(wx, wz - 2)) / 4.0)
            nl = math.sqrt(sum(k * k for k in n))
            shade = max(0.0, sum(a * b / nl for a, b in zip(n, light)))
            if height < ROAD_HEIGHT:
                base = (0.42, 0.42, 0.45)
            else:
                # Grass low down, brown up the slopes, pale at the tops.
                t = min(height / HILL_TOP, 1.0)
                base = (0.25 + 0.45 * t, 0.5 - 0.1 * t + 0.3 * t * t, 0.18 + 0.5 * t * t)
            f = 0.4 + 0.6 * shade
            row += bytes([min(255, round(base[0] * f * 255)), min(255, round(base[1] * f * 255)),
                          min(255, round(base[2] * f * 255)), 255])
        rows.append(row)
    return png(MAP_SIDE, MAP_SIDE, rows)


def main(media, grid=None):
    folder = os.path.join(media, "hud", "minimap")
    os.makedirs(folder, exist_ok=True)
    for name, shape in sorted(ICONS.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(icon(shape))
    grid = grid or os.path.join(media, "levels", "yard", "terrain", "yard.raw")
    os.makedirs(os.path.join(media, "levels", "yard"), exist_ok=True)
    with open(os.path.join(media, "levels", "yard", "yard_minimap.png"), "wb") as f:
        f.write(yard_map(grid))
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
