#!/usr/bin/env python3
"""Draws the sky's cloud atlas and its cube maps.

Usage: sky_media.py <media folder>

Writes sky/clouds2.png: 256 x 256 RGBA, a 4 x 4 atlas of 64 x 64 tiles,
tile t at column t % 4 and row t // 4 (the first row of the picture is the
smallest v). Tiles 4 to 9 are sheets for the cloud layers (soft streaks that
fill the tile and fade out at its rim); the others are puffs for the
camera-facing clouds (a lumpy round blob, bright on its upper side). The
colour is the cloud's own light (the shader multiplies it with the sky's
lighting), the alpha its cover. Only integer hashing and the four basic
operations are used for the sky, so every run writes the same bytes; the
sea's waves also take sines, cosines, powers and square roots, rounded to whole
bytes.

Writes terrain/cubemap.dds (the environment cube the reflections and the sky
light read, 32 x 32 a face) and sky/skybox_yard.dds (the yard's sky box,
128 x 128 a face): uncompressed 32-bit cube maps, faces in the order +x, -x,
+y, -y, +z, -z, one level each. Both hold a clear sky that is deep blue at the
zenith and pale at the horizon; below the horizon the sky box fades to a dim
haze and the environment cube to the grey of the ground.

Writes the sea's textures, tiling seamlessly (every wave has a whole number
of periods across the tile): terrain/water/water_normal.png, 256 x 256, a
normal map of a sea of every wave of whole periods across
the tile from four periods to forty-eight, in every direction, their heights
falling with the square of the frequency (each octave as steep as the next)
and spread by the hash, so no few long waves stand out when the map is
averaged through its smaller levels and no crest line marks the tile's repeat
(x, y and up in red, green and blue as n / 2 + 1/2); and, 128 x
128, terrain/water/foam.png (white flecks, their strength also in the alpha)
and terrain/water/caustic.dds (the bright web the swell of six waves focuses
on the sea bed, uncompressed 32-bit, one level).
"""
import cmath
import math
import os
import struct
import sys
import zlib

SIDE = 256
TILE = 64
SHEETS = range(4, 10)


def hashed(ix, iy, seed):
    """A repeatable value in 0..1 for a lattice point."""
    h = (ix * 374761393 + iy * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def smooth(t):
    return t * t * (3.0 - 2.0 * t)


def value_noise(x, y, seed):
    ix, iy = int(x // 1), int(y // 1)
    fx, fy = smooth(x - ix), smooth(y - iy)
    a, b = hashed(ix, iy, seed), hashed(ix + 1, iy, seed)
    c, d = hashed(ix, iy + 1, seed), hashed(ix + 1, iy + 1, seed)
    top = a + (b - a) * fx
    bottom = c + (d - c) * fx
    return top + (bottom - top) * fy


def fbm(x, y, seed):
    total, weight, scale = 0.0, 0.5, 1.0
    for octave in range(4):
        total += weight * value_noise(x * scale, y * scale, seed + octave)
        weight *= 0.5
        scale *= 2.0
    return total / 0.9375


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def puff_texel(u, v, seed):
    """u, v from -1 to 1 across the tile, v down."""
    lump = fbm(u * 2.5 + 7.0, v * 2.5 + 3.0, seed)
    radius = (u * u + v * v) ** 0.5
    edge = clamp01((0.95 - radius - (lump - 0.5) * 0.7) / 0.35)
    cover = smooth(edge) * (0.55 + 0.45 * lump)
    light = clamp01(0.55 - 0.35 * v + 0.25 * (lump - 0.5))
    return light, cover


def sheet_texel(u, v, seed):
    streak = fbm(u * 1.2 + 11.0, v * 4.0 + 5.0, seed)
    rim = clamp01((1.0 - max(abs(u), abs(v))) / 0.3)
    cover = smooth(rim) * clamp01((streak - 0.3) / 0.5)
    light = clamp01(0.6 + 0.3 * (streak - 0.5))
    return light, cover


def atlas():
    rows = []
    for y in range(SIDE):
        row = bytearray()
        for x in range(SIDE):
            tile = (y // TILE) * 4 + x // TILE
            u = ((x % TILE) + 0.5) / TILE * 2.0 - 1.0
            v = ((y % TILE) + 0.5) / TILE * 2.0 - 1.0
            texel = sheet_texel if tile in SHEETS else puff_texel
            light, cover = texel(u, v, 17 * tile + 1)
            grey = int(light * 255.0 + 0.5)
            row += bytes((grey, grey, min(255, grey + 8), int(cover * 255.0 + 0.5)))
        rows.append(bytes(row))
    return rows


def encode_png(width, height, rows):
    """8-bit RGBA, no filtering."""
    parts = [b"\x89PNG\r\n\x1a\n"]
    body = zlib.compress(b"".join(b"\x00" + r for r in rows), 9)
    for kind, data in ((b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)), (b"IDAT", body),
                       (b"IEND", b"")):
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
        parts.append(struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc))
    return b"".join(parts)


# The direction a texel of a cube face looks along; s right, t down, both -1..1.
FACE_DIRECTIONS = (
    lambda s, t: (1.0, -t, -s),
    lambda s, t: (-1.0, -t, s),
    lambda s, t: (s, 1.0, t),
    lambda s, t: (s, -1.0, -t),
    lambda s, t: (s, -t, 1.0),
    lambda s, t: (-s, -t, -1.0),
)


def sky_colour(direction, ground):
    x, y, z = direction
    up = y / (x * x + y * y + z * z) ** 0.5
    if up >= 0.0:
        k = 1.0 - (1.0 - up) ** 3
        return tuple(h + (z_ - h) * k for h, z_ in zip((0.78, 0.84, 0.9), (0.22, 0.42, 0.78)))
    below = clamp01(-up * 4.0)
    return tuple(h + (g - h) * below for h, g in zip((0.78, 0.84, 0.9), ground))


def encode_cube_dds(edge, ground):
    """A8R8G8B8 (bytes B, G, R, A), one level per face."""
    header = struct.pack("<4s7I44x8I5I", b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, edge, edge, edge * 4, 0, 1,
                         32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0x1000 | 0x8, 0xFE00, 0, 0, 0)
    faces = bytearray()
    for face in FACE_DIRECTIONS:
        for y in range(edge):
            t = (y + 0.5) / edge * 2.0 - 1.0
            for x in range(edge):
                r, g, b = sky_colour(face((x + 0.5) / edge * 2.0 - 1.0, t), ground)
                faces += bytes((int(b * 255.0 + 0.5), int(g * 255.0 + 0.5), int(r * 255.0 + 0.5), 255))
    return header + bytes(faces)


WATER = 128
# (periods across x, periods across y, amplitude, phase) of the swell's waves.
SWELL = ((1, 2, 0.9, 0.0), (3, -1, 0.6, 1.3), (-2, 3, 0.45, 2.1), (5, 2, 0.3, 0.4), (-4, -5, 0.2, 2.9),
         (7, -3, 0.12, 1.7))


def swell_slope(x, y):
    """The swell's height gradient at a texel, in height per texel."""
    dx = dy = 0.0
    for kx, ky, a, phase in SWELL:
        w = 2.0 * math.pi / WATER
        c = math.cos(w * (kx * x + ky * y) + phase)
        dx += a * w * kx * c
        dy += a * w * ky * c
    return dx * 6.0, dy * 6.0


SEA = 256
SEA_LONGEST = 4
SEA_SHORTEST = 48
SEA_HEIGHT = 2.4


def sea_waves():
    """(periods across x, periods across y, amplitude, phase) of every wave of whole periods across the tile whose
    length lies between SEA_LONGEST and SEA_SHORTEST, one of each opposite pair: each direction and length is
    there, so no few long waves stand out and nothing repeats within the tile. Heights fall with the square of
    the frequency, so each octave of lengths carries as much slope as the next; the phases, and a spread of the
    heights, come from the hash."""
    waves = []
    for ky in range(0, SEA_SHORTEST + 1):
        for kx in range(-SEA_SHORTEST, SEA_SHORTEST + 1):
            if ky == 0 and kx <= 0:
                continue
            frequency = math.sqrt(kx * kx + ky * ky)
            if frequency < SEA_LONGEST or frequency > SEA_SHORTEST:
                continue
            height = SEA_HEIGHT * (0.5 + hashed(kx, ky, 92)) / (frequency * frequency)
            waves.append((kx, ky, height, 2.0 * math.pi * hashed(kx, ky, 91)))
    return waves


def water_normal():
    """The slopes summed a row at a time: each wave's cosine over the tile is the product of one over x and one
    over y, so the waves sharing a kx are summed for the row first."""
    waves = sea_waves()
    w = 2.0 * math.pi / SEA
    by_kx = {}
    for kx, ky, a, phase in waves:
        by_kx.setdefault(kx, []).append((ky, a, phase))
    along_x = {kx: [cmath.exp(1j * w * kx * x) for x in range(SEA)] for kx in by_kx}
    rows = []
    for y in range(SEA):
        dx = [0.0] * SEA
        dy = [0.0] * SEA
        for kx, column in by_kx.items():
            # The slope's x and y parts of these waves at x = 0 of the row, as complex amplitudes.
            cx = cy = 0j
            for ky, a, phase in column:
                c = a * w * cmath.exp(1j * (w * ky * y + phase))
                cx += c * kx
                cy += c * ky
            e = along_x[kx]
            for x in range(SEA):
                # d/dx of a sin(...) is a k cos(...): the real part of the rotated amplitude.
                dx[x] += (cx * e[x]).real
                dy[x] += (cy * e[x]).real
        row = bytearray()
        for x in range(SEA):
            n = (-dx[x] * 6.0, -dy[x] * 6.0, 1.0)
            length = math.sqrt(n[0] * n[0] + n[1] * n[1] + 1.0)
            row += bytes(tuple(int((c / length * 0.5 + 0.5) * 255.0 + 0.5) for c in n) + (255,))
        rows.append(bytes(row))
    return rows


def periodic_noise(x, y, cells, seed):
    """Value noise with a lattice of cells x cells over the tile, so it wraps."""
    fx, fy = x / WATER * cells, y / WATER * cells
    ix, iy = int(fx), int(fy)
    tx, ty = smooth(fx - ix), smooth(fy - iy)
    corner = lambda i, j: hashed((ix + i) % cells, (iy + j) % cells, seed)
    top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tx
    bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tx
    return top + (bottom - top) * ty


def foam():
    rows = []
    for y in range(WATER):
        row = bytearray()
        for x in range(WATER):
            n = 0.6 * periodic_noise(x, y, 16, 31) + 0.4 * periodic_noise(x, y, 32, 37)
            f = int(clamp01((n - 0.55) * 4.0) * 255.0 + 0.5)
            row += bytes((f, f, f, f))
        rows.append(bytes(row))
    return rows


def encode_dds(edge, texel):
    """A8R8G8B8 (bytes B, G, R, A), one level."""
    header = struct.pack("<4s7I44x8I5I", b"DDS ", 124, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000, edge, edge, edge * 4, 0, 1,
                         32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0x1000, 0, 0, 0, 0)
    body = bytearray()
    for y in range(edge):
        for x in range(edge):
            c = int(texel(x, y) * 255.0 + 0.5)
            body += bytes((c, c, c, 255))
    return header + bytes(body)


def caustic(x, y):
    """Bright where the swell's slopes cross zero together."""
    dx, dy = swell_slope(x, y)
    return clamp01(1.0 - 0.9 * math.sqrt(dx * dx + dy * dy)) ** 3


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    media = sys.argv[1]
    files = (
        (("sky", "clouds2.png"), lambda: encode_png(SIDE, SIDE, atlas())),
        (("terrain", "cubemap.dds"), lambda: encode_cube_dds(32, (0.42, 0.42, 0.4))),
        (("sky", "skybox_yard.dds"), lambda: encode_cube_dds(128, (0.55, 0.58, 0.62))),
        (("terrain", "water", "water_normal.png"), lambda: encode_png(SEA, SEA, water_normal())),
        (("terrain", "water", "foam.png"), lambda: encode_png(WATER, WATER, foam())),
        (("terrain", "water", "caustic.dds"), lambda: encode_dds(WATER, caustic)),
    )
    for parts, draw in files:
        path = os.path.join(media, *parts)
        try:
            write(path, draw())
        except OSError as error:
            sys.stderr.write("sky_media.py: cannot write %s: %s\n" % (path, error.strerror or error))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
