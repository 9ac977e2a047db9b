#!/usr/bin/env python3
"""Writes the face loader's whole-font seed: a small TrueType font of our own,
drawn here as straight-edged outlines on a 1000-unit em (a box for missing
glyphs, the space, the letters of "Race AVA", the digits 1 to 3), with the
tables a face needs (head, hhea, maxp, OS/2, hmtx, cmap format 4, loca,
glyf, name, post) and a kerning pair (A, V) in a format-0 kern table, so the
loader, the atlas, the measures and the kerning all run on real data.

Usage: make_seed_font.py <out.ttf>
"""
import struct
import sys

EM = 1000
ASCENT, DESCENT = 800, -200


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


# Each glyph: (advance, [contours]); a contour is a clockwise list of on-curve points.
GLYPHS = {
    ".notdef": (600, [rect(50, 0, 550, 700), rect(150, 100, 450, 600)[::-1]]),
    "space": (300, []),
    "A": (650, [[(0, 0), (280, 700), (370, 700), (650, 0), (540, 0), (325, 560), (110, 0)]]),
    "V": (650, [[(0, 700), (110, 700), (325, 140), (540, 700), (650, 700), (370, 0), (280, 0)]]),
    "R": (620, [rect(60, 0, 160, 700), rect(160, 600, 520, 700), rect(420, 380, 520, 600), rect(160, 300, 520, 380),
                [(300, 300), (420, 300), (600, 0), (480, 0)]]),
    "a": (560, [rect(60, 0, 500, 90), rect(400, 90, 500, 500), rect(60, 410, 400, 500), rect(60, 90, 160, 260),
                rect(160, 200, 400, 260)]),
    "c": (520, [rect(60, 0, 460, 90), rect(60, 90, 160, 410), rect(60, 410, 460, 500)]),
    "e": (560, [rect(60, 0, 480, 90), rect(60, 90, 160, 410), rect(60, 410, 500, 500), rect(400, 250, 500, 410),
                rect(160, 210, 400, 290)]),
    "one": (560, [rect(230, 0, 330, 700), [(110, 520), (230, 700), (230, 580), (150, 480)]]),
    "two": (560, [rect(60, 0, 500, 90), rect(60, 90, 160, 400), rect(60, 310, 500, 400), rect(400, 400, 500, 610),
                  rect(60, 610, 500, 700)]),
    "three": (560, [rect(60, 0, 500, 90), rect(400, 90, 500, 610), rect(160, 310, 400, 400), rect(60, 610, 500, 700)]),
}
ORDER = [".notdef", "space", "A", "R", "V", "a", "c", "e", "one", "two", "three"]
CODES = {"space": 0x20, "A": 0x41, "R": 0x52, "V": 0x56, "a": 0x61, "c": 0x63, "e": 0x65, "one": 0x31, "two": 0x32,
         "three": 0x33}
KERN = [("A", "V", -80), ("V", "A", -80)]


def glyph_bytes(contours):
    if not contours:
        return b""
    points = [p for c in contours for p in c]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    out += bytes([1] * len(points))  # on curve, two-byte deltas
    last = 0
    for x in xs:
        out += struct.pack(">h", x - last)
        last = x
    last = 0
    for y in ys:
        out += struct.pack(">h", y - last)
        last = y
    return out + b"\0" * (-len(out) % 4)


def cmap_table():
    pairs = sorted((CODES[n], ORDER.index(n)) for n in CODES)
    segments = [(c, c, g - c) for c, g in pairs] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    search = 2 ** (n.bit_length() - 1)
    sub = struct.pack(">HHHHHHH", 4, 0, 0, n * 2, search * 2, search.bit_length() - 1, n * 2 - search * 2)
    sub += b"".join(struct.pack(">H", s[1]) for s in segments) + struct.pack(">H", 0)
    sub += b"".join(struct.pack(">H", s[0]) for s in segments)
    sub += b"".join(struct.pack(">h", s[2]) for s in segments)
    sub += b"".join(struct.pack(">H", 0) for _ in segments)
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def name_table():
    names = [(1, "Seed Face"), (2, "Regular"), (4, "Seed Face Regular"), (6, "SeedFace-Regular")]
    strings = b""
    records = b""
    for name_id, text in names:
        data = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(data), len(strings))
        strings += data
    return struct.pack(">HHH", 0, len(names), 6 + 12 * len(names)) + records + strings


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def build():
    glyf, offsets = b"", []
    for name in ORDER:
        offsets.append(len(glyf))
        glyf += glyph_bytes(GLYPHS[name][1])
    offsets.append(len(glyf))
    loca = b"".join(struct.pack(">I", o) for o in offsets)
    points = [p for n in ORDER for c in GLYPHS[n][1] for p in c]
    x_min, y_min = min(p[0] for p in points), min(p[1] for p in points)
    x_max, y_max = max(p[0] for p in points), max(p[1] for p in points)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, EM, 0, 0,
                       x_min, y_min, x_max, y_max, 0, 8, 2, 1, 0)
    advances = [GLYPHS[n][0] for n in ORDER]
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, ASCENT, DESCENT, 0, max(advances), 0, 0, x_max, 1, 0, 0,
                       0, 0, 0, 0, 0, len(ORDER))
    max_points = max(sum(len(c) for c in GLYPHS[n][1]) for n in ORDER)
    max_contours = max(len(GLYPHS[n][1]) for n in ORDER)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(ORDER), max_points, max_contours, 0, 0, 2, 0, 0, 0, 0,
                       0, 0, 0, 0)
    hmtx = b"".join(struct.pack(">Hh", GLYPHS[n][0], 0) for n in ORDER)
    os2 = struct.pack(">HhHHHhhhhhhhhhhh", 3, 560, 400, 0, 0, 650, 600, 0, 75, 650, 600, 0, 350, 50, 300, 0)
    os2 += bytes(10) + bytes(16) + b"OURS" + struct.pack(">HHHhhhHH", 0x40, 0x20, 0x65, ASCENT, DESCENT, 90,
                                                         ASCENT, -DESCENT)
    os2 += struct.pack(">IIhhHHH", 1, 0, 500, 700, 0, 0x20, 0)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    pairs = sorted((ORDER.index(a), ORDER.index(b), v) for a, b, v in KERN)
    search = 6 * 2 ** (len(pairs).bit_length() - 1)
    kern_sub = struct.pack(">HHHHHHH", 0, 14 + 6 * len(pairs), 1, len(pairs), search,
                           len(pairs).bit_length() - 1, 6 * len(pairs) - search)
    kern_sub += b"".join(struct.pack(">HHh", a, b, v) for a, b, v in pairs)
    kern = struct.pack(">HH", 0, 1) + kern_sub
    tables = {b"OS/2": os2, b"cmap": cmap_table(), b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
              b"kern": kern, b"loca": loca, b"maxp": maxp, b"name": name_table(), b"post": post}
    tags = sorted(tables)
    n = len(tags)
    search = 2 ** (n.bit_length() - 1)
    out = struct.pack(">IHHHH", 0x00010000, n, search * 16, search.bit_length() - 1, n * 16 - search * 16)
    offset = 12 + 16 * n
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(out + directory + body)
    # The whole font's checksum goes into head's adjustment field (offset 8 of the table).
    entry = tags.index(b"head") * 16
    head_at = struct.unpack(">I", directory[entry + 8:entry + 12])[0]
    struct.pack_into(">I", font, head_at + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    with open(sys.argv[1], "wb") as f:
        f.write(build())
