#!/usr/bin/env python3
"""Tests the comparison of the race's start with and without the wheel particles on runs of its own: small logs and
plain pictures, the run with particles showing pale dots on the road, paired across different loading frames; a
single pair that differs above the road or over the whole road fails the comparison."""
import os
import shutil
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_wheel_particle_frames as compare  # noqa: E402
import png_frames  # noqa: E402

WIDTH, HEIGHT = 640, 360
SKY, ROAD, DOT = (120, 150, 200), (60, 60, 64), (220, 215, 200)
START = 424


def write_png(path, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(png_frames.SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def picture(dots=0, sky=SKY, road=ROAD):
    """Sky above row 130, road below; dots pale 4 x 4 squares on the road's box."""
    rows = [bytearray(bytes(sky) * WIDTH) if y < 130 else bytearray(bytes(road) * WIDTH) for y in range(HEIGHT)]
    for d in range(dots):
        x0, y0 = 40 + 37 * d % 560, 150 + 13 * d % 100
        for y in range(y0, y0 + 4):
            for x in range(x0, x0 + 4):
                rows[y][3 * x:3 * x + 3] = bytes(DOT)
    return rows


class CompareWheelParticleFramesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, True)

    def run_folder(self, name, loading, pictures, switched_off, cars=("Player=(1.000, 2.000)",)):
        folder = os.path.join(self.folder, name)
        os.makedirs(os.path.join(folder, "frames"))
        lines = ["[GameSceneGameState::logEventStates]\tGameSceneGameState: event states EventPlayingState "
                 "(frame %d, loading frames %d)" % (START, loading)]
        if switched_off:
            lines.append("[KestruneCar::loadWheelParticles]\twheel particles switched off (TARVISK_WHEEL_PARTICLES=0)")
        lines += ["[TarviskRaceTrackManager::logPositions]\tRaceTrack: cars at %d: %s" % (i, c)
                  for i, c in enumerate(cars)]
        with open(os.path.join(folder, "run.log"), "w") as f:
            f.write("\n".join(lines) + "\n")
        for frame, rows in pictures.items():
            write_png(os.path.join(folder, "frames", "frame_%06d.png" % (frame + loading)), rows)
        return folder

    def runs(self, pairs, on_dots=12, off_sky=SKY, off_cars=("Player=(1.000, 2.000)",), switch=(False, True),
             last_off=None):
        """last_off: the run without particles' last picture instead of the plain one."""
        frames = [START + compare.STEP * (i + 1) for i in range(pairs)]
        on = self.run_folder("on", 3, {f: picture(on_dots) for f in frames}, switch[0])
        off_pictures = {f: picture(0, off_sky) for f in frames}
        if last_off is not None:
            off_pictures[frames[-1]] = last_off
        off = self.run_folder("off", 7, off_pictures, switch[1], off_cars)
        return compare.main(on, off)

    def test_particles_on_the_road_of_the_same_views_pass(self):
        self.assertEqual(self.runs(compare.MIN_PAIRS), 0)

    def test_failures(self):
        cases = [
            ("no particles", dict(on_dots=0)),
            ("another view in every pair", dict(off_sky=(90, 90, 90))),
            ("another view in one pair", dict(last_off=picture(0, (90, 90, 90)))),
            ("the whole road changed in one pair", dict(last_off=picture(0, SKY, (100, 100, 104)))),
            ("another race", dict(off_cars=("Player=(1.000, 2.500)",))),
            ("the switch not acting", dict(switch=(False, False))),
            ("too few pairs", dict(pairs=compare.MIN_PAIRS - 1)),
        ]
        for name, change in cases:
            with self.subTest(name):
                args = dict(pairs=compare.MIN_PAIRS)
                args.update(change)
                shutil.rmtree(self.folder)
                os.makedirs(self.folder)
                self.assertEqual(self.runs(**args), 1)


if __name__ == "__main__":
    unittest.main()
