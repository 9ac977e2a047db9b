#!/usr/bin/env python3
"""Writes the seeds of the recording fuzz target from the record layout alone: "OBJ_REC_ID" of a recorder named
FuzzRecorder, big-endian, version 2 (each sample its time, its size and its bytes) and version 1 (each sample a
binary settings record holding its time "T")."""
import sys
from pathlib import Path

from write_event_seeds import f32, header, i32, s, u32


def settings(strings=(), floats=(), with_header=True):
    body = u32(7 if with_header else 3)
    sections = [b"", b"", b"".join(s(k) + f32(v) for k, v in floats), b"", b"".join(s(k) + s(v) for k, v in strings),
                b"", b""]
    counts = [0, 0, len(floats), 0, len(strings), 0, 0]
    for count, section in zip(counts, sections):
        body += u32(count) + section
    return (header("SETTINGS_BIN_ID", 0) if with_header else b"") + body


def v2(samples):
    out = header("OBJ_REC_ID", 2) + s("FuzzRecorder") + s("Rec_1_1") + settings([("kind", "car")])
    out += u32(len(samples))
    for time, data in samples:
        out += f32(time) + u32(len(data)) + data
    return out


def v1(times):
    out = header("OBJ_REC_ID", 1) + s("FuzzRecorder") + s("Rec_0_7") + settings() + u32(len(times))
    for i, time in enumerate(times):
        sample = settings(floats=[("T", time)] if time is not None else [], with_header=i == 0)
        out += u32(len(sample)) + sample
    return out


def main(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    seeds = {
        "00_three_samples": v2([(0.0, i32(1)), (0.25, i32(2)), (0.5, i32(3))]),
        "01_one_sample": v2([(0.0, b"")]),
        "02_same_times": v2([(0.0, i32(1)), (0.0, i32(2)), (1.0, i32(3) + i32(4))]),
        "03_old_version": v1([0.5, None, 1.5]),
        "04_other_recorder": header("OBJ_REC_ID", 2) + s("ActuatorRecorder") + s("Rec_1_1") + settings() + u32(0),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    corpus = Path(__file__).resolve().parent.parent / "fuzz/corpus/recording_fuzzer"
    main(sys.argv[1] if len(sys.argv) > 1 else corpus)
