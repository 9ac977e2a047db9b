#!/usr/bin/env python3
"""Decodes a race file with nothing but Python's struct module and compares
every race's gates with a listing the race file generator printed.

The race file is a block file (little-endian header "BLOCK_FILE_ID", then per
block: name, extra byte count and bytes, body size, body offset, body); each
body is a race record written big-endian: "RACE_FILE_ID", byte-order word,
version, track name, looped, gate count, the gates, the offset-start flag.

Usage: decode_race_file.py <file.race> <listing.txt>
"""
import struct
import sys


def cstring(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("latin-1"), end + 1


def blocks(data):
    name, at = cstring(data, 0)
    assert name == "BLOCK_FILE_ID", name
    (order,) = struct.unpack_from("<4B", data, at)[:1]
    assert order == 0, "block file header is not little-endian"
    at += 8
    while at < len(data):
        block, at = cstring(data, at)
        (extra,) = struct.unpack_from("<i", data, at)
        at += 4 + extra
        size, offset = struct.unpack_from("<ii", data, at)
        yield block, data[offset:offset + size]
        at = offset + size


def race(record):
    name, at = cstring(record, 0)
    assert name == "RACE_FILE_ID", name
    assert record[at:at + 4] == b"\x01\x01\x01\x01", "race record is not big-endian"
    (version,) = struct.unpack_from(">i", record, at + 4)
    assert version == 5, version
    at += 8
    track, at = cstring(record, at)
    looped, count = struct.unpack_from(">ii", record, at)
    at += 8
    gates = []
    for _ in range(count):
        posts = struct.unpack_from(">6f", record, at)
        time_gate, start_gate, _gate_time, poses = struct.unpack_from(">iifi", record, at + 24)
        at += 40
        matrices = [struct.unpack_from(">16f", record, at + 64 * k) for k in range(poses)]
        at += 64 * poses
        (_start_speed,) = struct.unpack_from(">f", record, at)
        at += 4
        gates.append((posts, start_gate, matrices))
    (offset_start,) = struct.unpack_from(">?", record, at)
    assert at + 1 == len(record), "bytes after the race record"
    return track, looped, gates, offset_start


def listing(path):
    races = {}
    current = None
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "race":
            current = {"looped": int(words[3]), "gates": []}
            races[words[1]] = current
        elif words[0] == "gate":
            current["gates"].append((tuple(float(w) for w in words[2:8]), int(words[9]), []))
        elif words[0] == "pose":
            current["gates"][-1][2].append(tuple(float(w) for w in words[1:17]))
    return races


def same(a, b):
    return all(struct.pack(">f", x) == struct.pack(">f", y) for x, y in zip(a, b)) and len(a) == len(b)


def main():
    data = open(sys.argv[1], "rb").read()
    expected = listing(sys.argv[2])
    found = 0
    for block, record in blocks(data):
        track, looped, gates, _ = race(record)
        assert block == track, (block, track)
        want = expected[track]
        assert looped == want["looped"], (looped, want["looped"])
        assert len(gates) == len(want["gates"]), (len(gates), len(want["gates"]))
        for g, ((posts, start, poses), (wposts, wstart, wposes)) in enumerate(zip(gates, want["gates"])):
            assert same(posts, wposts), (g, posts, wposts)
            assert start == wstart, (g, start, wstart)
            assert len(poses) == len(wposes), (g, len(poses), len(wposes))
            for p, w in zip(poses, wposes):
                assert same(p, w), (g, p, w)
        found += 1
    assert found == len(expected), (found, len(expected))
    print("%d race(s) decoded, every gate as listed" % found)


if __name__ == "__main__":
    main()
