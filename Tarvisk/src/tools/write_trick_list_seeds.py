#!/usr/bin/env python3
"""Writes the seeds of the trick-list fuzz target from the stream layout alone: the category count, then per
category its trick count and each trick's id, name, base score and time multiplier, in the machine's order."""
import struct
import sys
from pathlib import Path


def i32(v):
    return struct.pack("<i", v)


def trick(ident, name, score, multiplier):
    return i32(ident) + name.encode() + b"\0" + struct.pack("<I", score) + struct.pack("<f", multiplier)


def main(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    seeds = {
        "00_empty_list": i32(6) + i32(0) * 6,
        "01_directions": i32(6) + i32(4) + b"".join(trick(i, "roll %d" % i, 100, 10.0) for i in range(1, 5)) +
        i32(0) * 5,
        "02_two_categories": i32(2) + i32(1) + trick(3, "Front Flip", 150, 10.0) + i32(2) + trick(21, "Hop", 50, 5.0) +
        trick(22, "", 50, 5.0),
        "03_no_categories": i32(0),
        "04_skipped_category": i32(3) + i32(-1) + i32(0) + i32(1) + trick(31, "Wheelie", 25, 20.0),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    corpus = Path(__file__).resolve().parent.parent / "fuzz/corpus/trick_list_fuzzer"
    main(sys.argv[1] if len(sys.argv) > 1 else corpus)
