#!/usr/bin/env python3
"""Tests the run checks' PNG reader on small pictures whose rows use each of the five row filters, RGB and RGBA."""
import os
import random
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_frames  # noqa: E402


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def encode(rows, channels, kinds):
    """The picture's zlib stream, row y filtered with kinds[y % len(kinds)], as a PNG writer filters it."""
    out = bytearray()
    previous = bytes(len(rows[0]))
    for y, row in enumerate(rows):
        kind = kinds[y % len(kinds)]
        line = bytearray(len(row))
        for i, v in enumerate(row):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            predicted = [0, left, up, (left + up) >> 1, paeth(left, up, corner)][kind]
            line[i] = (v - predicted) & 0xFF
        out += bytes([kind]) + line
        previous = row
    return zlib.compress(bytes(out))


def write_png(path, width, height, channels, stream):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    colour = {3: 2, 4: 6}[channels]
    with open(path, "wb") as f:
        f.write(png_frames.SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)) +
                chunk(b"IDAT", stream) + chunk(b"IEND", b""))


class PngFramesTest(unittest.TestCase):
    def test_every_row_filter_reads_back_the_pixels(self):
        rng = random.Random(7)
        width, height = 37, 11
        with tempfile.TemporaryDirectory() as folder:
            for channels in (3, 4):
                for kinds in ([0], [1], [2], [3], [4], [2, 4, 1, 0, 3]):
                    with self.subTest(channels=channels, kinds=kinds):
                        rows = [bytes(rng.randrange(256) for _ in range(width * channels)) for _ in range(height)]
                        path = os.path.join(folder, "p.png")
                        write_png(path, width, height, channels, encode(rows, channels, kinds))
                        w, h, read = png_frames.read_png(path)
                        self.assertEqual((w, h), (width, height))
                        expected = [[tuple(row[x * channels:x * channels + 3]) for x in range(width)] for row in rows]
                        self.assertEqual(read, expected)

    def test_an_unknown_filter_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "p.png")
            write_png(path, 2, 1, 3, zlib.compress(bytes([5]) + bytes(6)))
            with self.assertRaises(ValueError):
                png_frames.read_png(path)


if __name__ == "__main__":
    unittest.main()
