#!/usr/bin/env python3
"""Writes the seeds of the event-data fuzz target from the record layouts alone: the first byte picks the kind
(0 race, 1 stunt, 2 exploration, 3 pro), the rest is its big-endian record, in its current and older versions."""
import sys
from pathlib import Path

from write_event_seeds import f32, flag, header, i32, point, s, u32


def race(version):
    body = s("yard sprint") + flag(True) + f32(95000) + flag(False) + i32(3)
    if version >= 1:
        body += point(1, 2, 3)
    if version >= 2:
        body += i32(7) + f32(12.5)
    if version >= 3:
        body += i32(2) + s("gold") + u32(2) + s("Bike1") + s("Bike8")
    if version >= 4:
        body += i32(16000) + i32(25000)
    if version >= 5:
        body += s("levels/yard/track.pth")
    return b"\x00" + header("EVENT_RACE_ID", version) + body


def stunt(version):
    body = s("pyramid_spawn")
    if version >= 1:
        body += point(4, 5, 6)
    if version >= 2:
        body += f32(30)
    if version >= 3:
        body += flag(False)
    return b"\x01" + header("EVENT_STUNT_ID", version) + body


def pro(version):
    body = point(0, 0, 1) + u32(12) + f32(1.5) + u32(2) + i32(4) + i32(9)
    if version >= 1:
        body += flag(True)
    return b"\x03" + header("EVENT_PRO_ID", version) + body


def main(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    seeds = {"00_race_v5": race(5), "01_race_v2": race(2), "02_race_v0": race(0), "03_stunt_v3": stunt(3),
             "04_stunt_v0": stunt(0), "05_explore_v0": b"\x02" + header("EVENT_EXPLORE_ID", 0) + s("harbour") +
             point(1, 0, 1), "06_pro_v1": pro(1), "07_pro_v0": pro(0)}
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    corpus = Path(__file__).resolve().parent.parent / "fuzz/corpus/event_data_fuzzer"
    main(sys.argv[1] if len(sys.argv) > 1 else corpus)
