"""Reads the frames the unattended run keeps (8-bit RGB or RGBA PNG files, not interlaced) into rows of
(r, g, b) and measures regions of them, with Python's own zlib: the checks need no image library.
"""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _add_bytes(a, b):
    """a + b byte by byte, each sum modulo 256: the seven low bits of each byte added in one integer, the top bit
    of each sum put back without a carry into the next byte."""
    n = len(a)
    x = int.from_bytes(a, "little")
    y = int.from_bytes(b, "little")
    low = int.from_bytes(b"\x7f" * n, "little")
    high = int.from_bytes(b"\x80" * n, "little")
    return bytearray((((x & low) + (y & low)) ^ ((x ^ y) & high)).to_bytes(n, "little"))


def read_png(path):
    """The picture as (width, height, rows), each row a list of (r, g, b); ValueError on a file it cannot read."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        raise ValueError("%s: not a PNG file" % path)
    pos = len(SIGNATURE)
    header = None
    packed = []
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length:
            raise ValueError("%s: a chunk is cut short" % path)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            packed.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise ValueError("%s: no header" % path)
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError("%s: only 8-bit RGB or RGBA without interlacing is read" % path)
    raw = zlib.decompress(b"".join(packed))
    stride = width * channels
    if len(raw) != height * (stride + 1):
        raise ValueError("%s: the pixel data has the wrong size" % path)
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 2:
            # The game's own frames are written with this filter alone: the whole row at once.
            line = _add_bytes(line, previous)
            kind = 0
        for i in range(stride if kind else 0):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + _paeth(left, up, corner)) & 0xFF
            elif kind != 0:
                raise ValueError("%s: unknown row filter %d" % (path, kind))
        rows.append(list(zip(line[0::channels], line[1::channels], line[2::channels])))
        previous = line
    return width, height, rows


def region(rows, x0, y0, x1, y1):
    """The pixels of the box from (x0, y0) to (x1, y1), given as fractions of the picture."""
    height = len(rows)
    width = len(rows[0]) if rows else 0
    xs = range(int(x0 * width), max(int(x0 * width) + 1, int(x1 * width)))
    ys = range(int(y0 * height), max(int(y0 * height) + 1, int(y1 * height)))
    return [rows[y][x] for y in ys for x in xs]


def mean(pixels):
    n = float(len(pixels))
    return tuple(sum(p[i] for p in pixels) / n for i in range(3))


def luminance(p):
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]


def box_grey(rows, box):
    """The mean luminance of a box given as (x0, y0, x1, y1) fractions of the picture."""
    return luminance(mean(region(rows, *box)))


def spread(pixels):
    """The standard deviation of the pixels' luminance: near 0 for a flat picture."""
    values = [luminance(p) for p in pixels]
    average = sum(values) / len(values)
    return (sum((v - average) ** 2 for v in values) / len(values)) ** 0.5


def share(pixels, test):
    """The fraction of the pixels that pass the test."""
    return sum(1 for p in pixels if test(p)) / float(len(pixels))
