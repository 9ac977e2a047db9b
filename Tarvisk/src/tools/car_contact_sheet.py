#!/usr/bin/env python3
"""Draws the cars' and turrets' generated models headless, as a contact sheet: the car each team of the gameplay configuration
drives (the car setup's first class and type), with its four wheels from the side, the front, the rear and above
at a slant, intact and, where it has a breakable shell, with its dented pieces (the ones its shell's settings
file names), flat-shaded in its team's paint
(the vehicle file's first custom colour, its includes read as the car reads them); the body as the game draws it,
its 3DS model over its livery picture (the picture's grey times the paint). Prints each car's triangle count and
how much of its side view's bounding rectangle its outline fills, and fails (exit 1) when an outline fills 75 %
or more of it, as a box would, when a body's side shows none of its livery's dark glass, stripes and number, or
when two teams' cars look alike from the side, or when a corner of a door, bonnet or bumper piece stands over
1 cm off the faces of the body it is cut from.
Below the cars, each turret weapon (the gatling, the rocket launcher and the sniper) stands assembled on the turret
base from the same four sides: the base, the weapon's head (its yoke) on the base's head mount and its gun on the
head's gun mount, each part placed by its mount's pose in the keyframer of its 3DS file. Turret parts have no
damaged models. Fails as well when a turret's side view fills 75 % or more of its rectangle, or when a gun's
barrels do not reach out past its yoke.

usage: car_contact_sheet.py MEDIA_FOLDER OUT.ppm
"""
import math
import os
import re
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
from ms3d_triangles import read_ms3d  # noqa: E402

# The vehicle files' wheel places (x, y, z of each wheel's centre at rest).
WHEELS = [(-0.8, -0.3, 1.35), (0.8, -0.3, 1.35), (-0.8, -0.3, -1.35), (0.8, -0.3, -1.35)]
# How near the body's faces (metres) every corner of a piece cut from it lies.
FIT = 0.01
CELL_W, CELL_H = 260, 160


def vehicle_lines(media, name):
    """A vehicle file's lines and then its includes' (read one level deep, later ones replacing earlier keys, as
    the car reads them)."""
    text = open(os.path.join(media, name)).read()
    lines = text.splitlines()
    for include in re.findall(r'^includes\[\d+\]\s*=\s*"([^"]+)"', text, re.M):
        lines += open(os.path.join(media, include)).read().splitlines()
    return lines


def team_car(media, name):
    """The paint (r, g, b), the body's name and its breakable shell's settings file (None without one), by the
    vehicle file."""
    paint, body, shelled = (255.0, 255.0, 255.0), None, None
    for line in vehicle_lines(media, name):
        line = line.strip()
        colour = re.match(r"ChassisColor1\s*=\s*\(([^)]*)\)", line)
        if colour:
            paint = tuple(float(v) for v in colour.group(1).split(","))
        model = re.match(r'model_path\s*=\s*"models/cars/(\w+)_body\.3ds"', line)
        if model:
            body = model.group(1)
        shell = re.match(r'destructible_settings\s*=\s*"([^"]+)"', line)
        if shell:
            shelled = shell.group(1)
    if body is None:
        raise ValueError(name + " draws no generated body")
    return tuple(int(round(min(255.0, max(0.0, c)))) for c in paint), body, shelled


def team_cars(media):
    """(team name, vehicle file) of each team, by the gameplay configuration's teams and the car setup's first
    class and type."""
    config = open(os.path.join(media, "gameplay/gameplay.config")).read()
    names = re.findall(r'team\[\d+\]\s*\{[^}]*?name\s*=\s*"([^"]*)"', config)
    setup = open(os.path.join(media, "gameplay/CarSetup.config")).read()
    first = setup[setup.index("CarType[0]"):]
    first = first[:first.index("}")]
    files = re.findall(r'team\[(\d+)\]\s*=\s*"([^"]+)"', first)
    return [(names[int(i)] if int(i) < len(names) else "team " + i, f) for i, f in files]


def read_png_grey(path):
    """The first channel of an 8-bit PNG (grey, RGB or RGBA, not interlaced) as rows of 0..255."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is no PNG file")
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at < len(data):
        (length,) = struct.unpack_from(">I", data, at)
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace or colour not in (0, 2, 4, 6):
                raise ValueError(path + ": only 8-bit, plain PNG files are read")
            channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prior = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = prior[i], (prior[i - channels] if i >= channels else 0)
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(up - corner), abs(left - corner), abs(left + up - 2 * corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line[0::channels]))
        prior = line
    return rows


def read_3ds(path):
    """The triangles of a 3DS file's objects in the engine's axes, each corner with its mapping (s, t from the
    picture's top), as lists of three ((x, y, z), (s, t))."""
    data = open(path, "rb").read()
    tris = []

    def walk(start, end):
        at = start
        while at + 6 <= end:
            cid, length = struct.unpack_from("<HI", data, at)
            body, stop = at + 6, at + length
            if cid in (0x4D4D, 0x3D3D, 0x4100):
                walk(body, stop)
            elif cid == 0x4000:
                name_end = data.index(b"\0", body)
                walk(name_end + 1, stop)
            elif cid == 0x4110:
                (n,) = struct.unpack_from("<H", data, body)
                walk.verts = [struct.unpack_from("<3f", data, body + 2 + 12 * i) for i in range(n)]
            elif cid == 0x4140:
                (n,) = struct.unpack_from("<H", data, body)
                walk.uvs = [struct.unpack_from("<2f", data, body + 2 + 8 * i) for i in range(n)]
            elif cid == 0x4120:
                (n,) = struct.unpack_from("<H", data, body)
                for i in range(n):
                    idx = struct.unpack_from("<3H", data, body + 2 + 8 * i)
                    # The file keeps (z, x, y) of the engine's axes and its t from the picture's foot.
                    tris.append([((walk.verts[k][1], walk.verts[k][2], walk.verts[k][0]),
                                  (walk.uvs[k][0], 1.0 - walk.uvs[k][1])) for k in idx])
            at = stop
    walk.verts, walk.uvs = [], []
    walk(0, len(data))
    return tris


def read_3ds_parts(path):
    """A 3DS file's objects by name, each a list of triangles of plain corners in the engine's axes, and the
    first position key of each keyframer node by name, in the engine's axes too."""
    data = open(path, "rb").read()
    objects, places = {}, {}

    def walk(start, end, name=None):
        at = start
        while at + 6 <= end:
            cid, length = struct.unpack_from("<HI", data, at)
            body, stop = at + 6, at + length
            if cid in (0x4D4D, 0x3D3D, 0x4100, 0xB000):
                walk(body, stop, name)
            elif cid == 0x4000:
                name_end = data.index(b"\0", body)
                walk(name_end + 1, stop, data[body:name_end].decode())
            elif cid == 0x4110:
                (n,) = struct.unpack_from("<H", data, body)
                walk.verts = [struct.unpack_from("<3f", data, body + 2 + 12 * i) for i in range(n)]
            elif cid == 0x4120:
                (n,) = struct.unpack_from("<H", data, body)
                tris = objects.setdefault(name, [])
                for i in range(n):
                    idx = struct.unpack_from("<3H", data, body + 2 + 8 * i)
                    tris.append([(walk.verts[k][1], walk.verts[k][2], walk.verts[k][0]) for k in idx])
            elif cid == 0xB002:
                walk.node = None
                walk(body, stop, name)
            elif cid == 0xB010:
                walk.node = data[body:data.index(b"\0", body)].decode()
            elif cid == 0xB020 and walk.node:
                # The track header (flags, two unused words, the key count), then the first key's frame and flags;
                # the point in the file's (z, x, y) order.
                z, x, y = struct.unpack_from("<3f", data, body + 2 + 8 + 4 + 4 + 2)
                places[walk.node] = (x, y, z)
            at = stop
    walk.verts, walk.node = [], None
    walk(0, len(data))
    return objects, places


# The turret parts' own frames: a head stands with its z axis up and looks along -y, a gun lies with its barrels
# along +x, its y axis to the side and its z axis up; the base stands in the world's.
def head_to_world(p):
    return (p[0], p[2], -p[1])


def gun_to_head(p):
    return (p[1], -p[0], p[2])


TURRET_WEAPONS = ["gatling", "rocket", "sniper"]
GUN_BODIES = {"gatling": "barrels", "rocket": "pods", "sniper": "barrel"}


def turret(folder, weapon):
    """The turret of the weapon in the world's axes, lowered to stand about the cell's middle: (triangles, colour)
    of the base, the yoke and the gun, and how far the barrels and the yoke reach forward."""
    base, base_places = read_3ds_parts(os.path.join(folder, "turret_base.3ds"))
    head, head_places = read_3ds_parts(os.path.join(folder, "turret_head_%s.3ds" % weapon))
    gun, _ = read_3ds_parts(os.path.join(folder, "turret_gun_%s.3ds" % weapon))
    on_base = base_places["head_mount"]
    on_head = head_places["gun_mount"]
    drop = -1.2

    def placed_head(p):
        w = head_to_world(p)
        return (w[0] + on_base[0], w[1] + on_base[1] + drop, w[2] + on_base[2])

    def placed_gun(p):
        h = gun_to_head(p)
        return placed_head((h[0] + on_head[0], h[1] + on_head[1], h[2] + on_head[2]))

    parts = [([[(p[0], p[1] + drop, p[2]) for p in t] for t in base["base"]], (96, 100, 108)),
             ([[placed_head(p) for p in t] for t in head["yoke"]], (132, 134, 140)),
             ([[placed_gun(p) for p in t] for t in gun[GUN_BODIES[weapon]]], (70, 72, 80))]
    reach = lambda tris: max(p[2] for t in tris for p in t)
    return parts, reach(parts[2][0]), reach(parts[1][0])


def shell_pieces(media, settings):
    """Each piece a breakable shell's settings file names: its name, its intact mesh (the piece's own group,
    without the hooks) and its whole dented render mesh."""
    text = open(os.path.join(media, settings)).read()
    pieces = []
    for block in re.findall(r"DestructiblePiece\[\d+\]\s*\{(.*?)\n\}", text, re.S):
        name = re.search(r'name="([^"]+)"', block).group(1)
        intact = re.search(r'attached_render_rep="([^"]+)"', block).group(1)
        dented = re.search(r'damaged_render_rep="([^"]+)"', block).group(1)
        pieces.append((name, read_ms3d(os.path.join(media, intact), name), read_ms3d(os.path.join(media, dented))))
    return pieces


def off_the_body(point, body):
    """How far a point lies from the nearest face of the body, measured across the face's plane, among the faces
    its foot falls within (or a large number when it falls within none)."""
    best = 1e9
    for a, b, c in body:
        u = [b[k] - a[k] for k in range(3)]
        v = [c[k] - a[k] for k in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        nn = sum(k * k for k in n)
        if nn < 1e-14:
            continue
        w = [point[k] - a[k] for k in range(3)]
        d = sum(w[k] * n[k] for k in range(3)) / math.sqrt(nn)
        if abs(d) >= best:
            continue
        # The foot's barycentric place, with a millimetre's leeway at the edges.
        uu, uv, vv = sum(x * x for x in u), sum(u[k] * v[k] for k in range(3)), sum(x * x for x in v)
        wu, wv = sum(w[k] * u[k] for k in range(3)), sum(w[k] * v[k] for k in range(3))
        den = uu * vv - uv * uv
        s = (vv * wu - uv * wv) / den
        t = (uu * wv - uv * wu) / den
        slack = 0.001 / math.sqrt(max(uu, vv))
        if s >= -slack and t >= -slack and s + t <= 1.0 + slack:
            best = abs(d)
    return best


def moved(tris, dx, dy, dz):
    return [[(p[0] + dx, p[1] + dy, p[2] + dz) for p in t] for t in tris]


def view(yaw, pitch):
    cy, sy, cp, sp = math.cos(yaw), math.sin(yaw), math.cos(pitch), math.sin(pitch)

    def project(p):
        x = cy * p[0] - sy * p[2]
        z = sy * p[0] + cy * p[2]
        y = cp * p[1] - sp * z
        d = sp * p[1] + cp * z
        return (x, y, d)
    return project


def render(parts, project, light=(0.4, 0.8, 0.45)):
    """parts: (triangles, colour, picture): a picture's grey, by each corner's mapping, multiplies the colour
    (triangles of ((x, y, z), (s, t)) corners); without one the corners are plain points. Returns rows of
    (r, g, b) or None."""
    img = [[None] * CELL_W for _ in range(CELL_H)]
    depth = [[-1e9] * CELL_W for _ in range(CELL_H)]
    scale = 52.0
    ox, oy = CELL_W / 2, CELL_H / 2 + 10
    ln = math.sqrt(sum(c * c for c in light))
    light = tuple(c / ln for c in light)
    for tris, colour, picture in parts:
        for t in tris:
            uv = [q[1] for q in t] if picture else None
            t = [q[0] for q in t] if picture else t
            a, b, c = t
            u = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
            v = (c[0] - a[0], c[1] - a[1], c[2] - a[2])
            n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
            nl = math.sqrt(sum(k * k for k in n)) or 1.0
            shade = 0.35 + 0.65 * abs(sum(n[k] / nl * light[k] for k in range(3)))
            col = tuple(min(255, int(ch * shade)) for ch in colour)
            pts = [project(p) for p in t]
            sx = [ox + p[0] * scale for p in pts]
            sy = [oy - p[1] * scale for p in pts]
            area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0])
            if abs(area) < 1e-9:
                continue
            for py in range(max(0, int(min(sy))), min(CELL_H, int(max(sy)) + 1)):
                for px in range(max(0, int(min(sx))), min(CELL_W, int(max(sx)) + 1)):
                    qx, qy = px + 0.5, py + 0.5
                    w0 = ((sx[1] - qx) * (sy[2] - qy) - (sx[2] - qx) * (sy[1] - qy)) / area
                    w1 = ((sx[2] - qx) * (sy[0] - qy) - (sx[0] - qx) * (sy[2] - qy)) / area
                    w2 = 1.0 - w0 - w1
                    if w0 < 0 or w1 < 0 or w2 < 0:
                        continue
                    d = w0 * pts[0][2] + w1 * pts[1][2] + w2 * pts[2][2]
                    if d > depth[py][px]:
                        depth[py][px] = d
                        if picture:
                            ps = w0 * uv[0][0] + w1 * uv[1][0] + w2 * uv[2][0]
                            pt = w0 * uv[0][1] + w1 * uv[1][1] + w2 * uv[2][1]
                            gy = min(len(picture) - 1, max(0, int(pt * len(picture))))
                            gx = min(len(picture[0]) - 1, max(0, int(ps * len(picture[0]))))
                            g = picture[gy][gx] / 255.0
                            img[py][px] = tuple(int(ch * g) for ch in col)
                        else:
                            img[py][px] = col
    return img


def fill_ratio(img):
    rows = [y for y in range(CELL_H) if any(img[y])]
    cols = [x for x in range(CELL_W) if any(img[y][x] for y in range(CELL_H))]
    covered = sum(1 for row in img for p in row if p)
    return covered / float((rows[-1] - rows[0] + 1) * (cols[-1] - cols[0] + 1))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    media, out = sys.argv[1:3]
    models = os.path.join(media, "models/cars")
    wheel = read_ms3d(os.path.join(models, "wheel.ms3d"))
    wheels = []
    for w in WHEELS:
        wheels += moved(wheel, *w)
    views = [("side", view(math.pi / 2, 0.0)), ("front", view(0.0, 0.0)), ("rear", view(math.pi, 0.0)),
             ("above", view(2.3, 0.5))]
    rows = []
    faults = []
    looks = []
    for team, car in team_cars(media):
        paint, name, shelled = team_car(media, car)
        body = read_3ds(os.path.join(models, name + "_body.3ds"))
        livery = read_png_grey(os.path.join(models, name + "_livery.png"))
        pieces = shell_pieces(media, shelled) if shelled else []
        if pieces:
            # The doors, bonnet and bumper are cut from the body: each corner of theirs on the body's faces.
            shape = read_ms3d(os.path.join(models, name + "_body.ms3d"))
            for piece, intact, _ in pieces:
                if piece.startswith("lamp"):
                    continue
                corners = [p for t in intact for p in t]
                worst = max(off_the_body(p, shape) for p in corners[::3])
                print("%s: its %s lies within %.1f cm of its body" % (team, piece, 100.0 * worst))
                if worst > FIT:
                    faults.append("%s: its %s stands %.1f cm off its body" % (team, piece, 100.0 * worst))
        for damaged in ((False, True) if pieces else (False,)):
            parts = [(body, paint, livery), (wheels, (60, 60, 64), None)]
            if damaged:
                for _, _, dented in pieces:
                    parts.append((dented, (120, 110, 100), None))
            cells = []
            for vname, project in views:
                img = render(parts, project)
                if vname == "side" and not damaged:
                    fill = fill_ratio(img)
                    print("%s (%s, paint %s): %d body triangles, %d wheel triangles; its side view fills %.0f %% "
                          "of its rectangle" % (team, name, paint, len(body), len(wheel), 100.0 * fill))
                    if fill >= 0.75:
                        faults.append("%s: its side view is a box" % team)
                    # The livery's glass, stripes and number: the body alone, seen from the side, darker than
                    # its paint in shade anywhere.
                    alone = [q for row in render([(body, paint, livery)], project) for q in row if q]
                    dark = sum(1 for q in alone if max(q) < 0.2 * max(paint)) / float(len(alone))
                    print("%s: %.0f %% of its side is the livery's dark" % (team, 100.0 * dark))
                    if dark < 0.05:
                        faults.append("%s: its side shows no livery" % team)
                    # The mean colour of the painted side (its dark parts left out), to tell the teams apart.
                    lit = [q for q in alone if max(q) >= 0.2 * max(paint)]
                    looks.append((team, tuple(sum(q[k] for q in lit) / float(len(lit)) for k in range(3))))
                cells.append(img)
            rows.append(cells)
    turrets = os.path.join(media, "assets/turrets")
    for weapon in TURRET_WEAPONS:
        parts, barrels, yoke = turret(turrets, weapon)
        cells = []
        for vname, project in views:
            img = render([(tris, colour, None) for tris, colour in parts], project)
            if vname == "side":
                fill = fill_ratio(img)
                print("turret with the %s: %d gun triangles; its side view fills %.0f %% of its rectangle; its "
                      "barrels reach %.2f m forward, its yoke %.2f m" % (weapon, len(parts[2][0]), 100.0 * fill,
                                                                          barrels, yoke))
                if fill >= 0.75:
                    faults.append("the %s turret: its side view is a box" % weapon)
                if barrels <= yoke + 0.2:
                    faults.append("the %s turret: its barrels do not reach past its yoke" % weapon)
            cells.append(img)
        rows.append(cells)
    # Two teams' cars alike from the side: their painted sides' mean colours within 30 of 255 in every channel.
    for i in range(len(looks)):
        for j in range(i + 1, len(looks)):
            (a, ca), (b, cb) = looks[i], looks[j]
            if max(abs(ca[k] - cb[k]) for k in range(3)) < 30.0:
                faults.append("%s's and %s's cars look alike: %s and %s" % (a, b, ca, cb))
    width, height = CELL_W * len(views), CELL_H * len(rows)
    pixels = bytearray()
    for cells in rows:
        for y in range(CELL_H):
            for img in cells:
                for p in img[y]:
                    pixels += bytes(p if p else (225, 230, 236))
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(pixels)
    for fault in faults:
        print("FAILED: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
