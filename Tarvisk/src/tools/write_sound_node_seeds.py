#!/usr/bin/env python3
"""Writes the seeds of the sound-node fuzz target from the record layouts alone: the first byte picks the node
type (0 sound event, 1 music track event, 2 music action event), the rest is its own record."""
import sys
from pathlib import Path

from write_event_seeds import f32, flag, header, i32, point, s


def sound(version, kind, part, tail=True):
    body = point(10, 0, -4) + f32(1) + flag(True) + flag(False) + i32(kind) + part
    if tail:
        body += f32(0) + flag(False) + f32(100) + f32(2000) + f32(0.5) + s("default")
    return header("EVT_SOUND_ID", version) + body


def fmod_part():
    return s("yard/gate") + s("") + s("start") + s("") + flag(False) + f32(0) + flag(False) + i32(10) + i32(1)


def reverb_part():
    return s("") + s("HANGAR") + f32(4) + f32(40)


def lowpass_part():
    return i32(3) + i32(2) + s("sfx") + s("music") + flag(True) + f32(2000) + f32(1000) + f32(1)


def streamed_part():
    return (s("rain") + f32(12) + i32(1) + i32(2) + s("a") + i32(1) + s("b") + i32(2) + s("") + s("") + i32(1) +
            i32(0) + i32(0) + i32(3) + flag(False) + i32(30))


def legacy(version):
    body = flag(False) + s("yard/gate") + s("start") + s("x") + point(1, 2, 3) + f32(0.8) + flag(True)
    body += flag(False) + flag(False) + i32(0)
    if version >= 2:
        body += flag(False)
    if version >= 3:
        body += f32(5000)
    if version >= 4:
        body += f32(30)
    if version >= 5:
        body += flag(True)
    if version >= 6:
        body += s("CAVE") + f32(5) + f32(50)
    if version >= 7:
        body += s("x")
    return header("EVT_SOUND_ID", version) + body


def track():
    tracks = i32(3) + s("dust") + i32(3) + s("engines") + i32(1) + s("yard") + i32(2)
    return (header("EVT_JUKEBX_ID", 5) + s("music") + s("NONE") + f32(0.3) + s("NONE") + tracks + flag(False) +
            flag(False) + flag(False) + flag(True))


def action():
    return header("EVT_JUKEBXACT_ID", 1) + i32(0) + f32(50)


def main(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    seeds = {
        "00_event": b"\x00" + sound(19, 1, fmod_part()),
        "01_reverb": b"\x00" + sound(19, 2, reverb_part()),
        "02_lowpass": b"\x00" + sound(19, 3, lowpass_part()),
        "03_streamed": b"\x00" + sound(19, 4, streamed_part()),
        "04_legacy_v1": b"\x00" + legacy(1),
        "05_legacy_v6": b"\x00" + legacy(6),
        "06_v20": b"\x00" + sound(20, 1, fmod_part()),
        "07_track": b"\x01" + track(),
        "08_action": b"\x02" + action(),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    corpus = Path(__file__).resolve().parent.parent / "fuzz/corpus/sound_event_nodes_fuzzer"
    main(sys.argv[1] if len(sys.argv) > 1 else corpus)
