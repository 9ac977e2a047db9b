#!/usr/bin/env python3
"""Decodes the player messages 42 to 57 from their bytes with the struct module, by the peers' wire layout.

Input: lines "<type> <hex bytes>", the bytes a message writes after its type id. Output: one line per input,
"<type> field=value ...", or "<type> refused: <reason>" when the bytes do not hold exactly one record. Floats are
printed with repr, so the reader compares exact values. Written from the layout tables alone.
"""
import struct
import sys

TAG = 20
PLAYER_ID = "<QI4x"  # 64-bit owner, 32-bit index, 4 bytes of padding
OBJECT_ID = "<QI4x"  # system GUID, serial, 4 bytes of padding


class Refused(Exception):
    pass


class Cursor:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise Refused("cut at byte %d" % self.at)
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values

    def one(self, fmt):
        return self.take(fmt)[0]

    def player(self):
        guid, index = self.take(PLAYER_ID)
        return "%d/%d" % (guid, index)

    def text_block(self):
        buffer, length, capacity = self.take("<16sII")
        if length > 15:
            return ""
        return buffer[:length].decode("latin-1")

    def end(self):
        if self.at != len(self.data):
            raise Refused("%d bytes beyond the record" % (len(self.data) - self.at))


def tagged(cursor, size):
    tag, declared = cursor.take("<II")
    if tag != TAG:
        raise Refused("tag %d" % tag)
    if declared != size:
        raise Refused("size %d" % declared)
    if len(cursor.data) - cursor.at < size:
        raise Refused("cut at byte %d" % len(cursor.data))


def fmt_float(value):
    return repr(value)


def decode_42(c):
    if c.one("<I") != TAG:
        raise Refused("tag")
    player = c.player()
    pose = c.take("<16f")
    destroyed = c.one("<B")
    return ["player=" + player, "pose=" + ",".join(fmt_float(v) for v in pose), "destroyed=%d" % destroyed]


def decode_43(c):
    tagged(c, 72)
    position = c.take("<3f")
    direction = c.take("<3f")
    time = c.one("<d")
    weapon = c.one("<i")
    turret = c.one("<h2x")
    player = c.player()
    bullet = c.take(OBJECT_ID)
    return ["position=" + ",".join(fmt_float(v) for v in position),
            "direction=" + ",".join(fmt_float(v) for v in direction), "time=" + fmt_float(time),
            "weapon=%d" % weapon, "turret=%d" % turret, "player=" + player, "bullet=%d/%d" % bullet]


def decode_45(c):
    tagged(c, 32)
    player = c.player()
    previous, new = c.take("<ii")
    time = c.one("<d")
    return ["player=" + player, "previous=%d" % previous, "new=%d" % new, "time=" + fmt_float(time)]


def decode_50(c):
    tagged(c, 32)
    return ["killer=" + c.player(), "victim=" + c.player()]


def decode_52(c):
    tagged(c, 24)
    player = c.player()
    opened = c.one("<B3x")
    index = c.one("<i")
    return ["player=" + player, "opened=%d" % opened, "index=%d" % index]


def decode_54(c):
    tagged(c, 24)
    player = c.player()
    callout = c.one("<i4x")
    return ["player=" + player, "callout=%d" % callout]


def decode_55(c):
    tagged(c, 48)
    player = c.player()
    guid = c.text_block()
    kind = c.one("<i4x")
    return ["player=" + player, "guid=" + guid, "kind=%d" % kind]


def decode_57(c):
    tagged(c, 24)
    player = c.player()
    amount = c.one("<f4x")
    return ["player=" + player, "amount=" + fmt_float(amount)]


DECODERS = {42: decode_42, 43: decode_43, 45: decode_45, 50: decode_50, 52: decode_52, 54: decode_54,
            55: decode_55, 56: decode_55, 57: decode_57}


def main():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        kind, _, hexbytes = line.partition(" ")
        kind = int(kind)
        cursor = Cursor(bytes.fromhex(hexbytes))
        try:
            fields = DECODERS[kind](cursor)
            cursor.end()
            print("%d %s" % (kind, " ".join(fields)))
        except Refused as reason:
            print("%d refused: %s" % (kind, reason))


if __name__ == "__main__":
    main()
