#!/usr/bin/env python3
"""Reads a packet capture of two online games (tcpdump -w on the loopback) and checks what went over the wire.

Usage: check_capture.py <capture.pcap>

Each UDP datagram is read as the UDP layer's protocol frames it (a peer word with its flags, the optional sent
time, then commands, each with its header); the packets the commands carry (whole, or put together from their
fragments) are then read with struct as the game's messages are laid out:
- a packet is the stand-in's hello (framing byte 100) or a user datagram (framing byte 134, then the 32-bit type);
- 35: version 20, size 296 and the 296 bytes; its padding after the boost flag, after the player index and at
  the end is zero;
- 38: version 20, the kind, record size 328, the count and that many 328-byte descriptions, nothing more; in each
  the object header (bytes 0-7), the padding at 204, the avatar word at 320 and the padding at 324 are zero, and
  the player and team names have their NUL by byte 63;
- 41: size 8 and a finite time; 48: size 16 and two finite times.
At least one of each of the four types must be seen. Prints what it found; exits 1 on a fault, 2 when the
capture cannot be read.
"""
import math
import struct
import sys

USER = 134
HELLO = 100
# The size of each command of the UDP layer's protocol, its 4-byte header included, by command number.
COMMAND_SIZES = {1: 8, 2: 48, 3: 44, 4: 8, 5: 4, 6: 6, 7: 8, 8: 24, 9: 8, 10: 12, 11: 16, 12: 24}
WITH_DATA = {6, 7, 8, 9, 12}
FRAGMENTS = {8, 12}
SENT_TIME = 0x8000
COMPRESSED = 0x4000


class CaptureError(Exception):
    pass


def datagrams(data, timed=False):
    """(source, destination, UDP payload) of each IPv4 UDP datagram in a classic pcap file; with `timed`,
    (seconds, bytes of the IP datagram, source, destination, UDP payload)."""
    if len(data) < 24:
        raise CaptureError("no pcap header")
    magic = data[:4]
    if magic in (b"\xd4\xc3\xb2\xa1", b"\x4d\x3c\xb2\xa1"):
        endian = "<"
    elif magic in (b"\xa1\xb2\xc3\xd4", b"\xa1\xb2\x3c\x4d"):
        endian = ">"
    else:
        raise CaptureError("not a pcap file")
    link = struct.unpack(endian + "I", data[20:24])[0]
    offset = 24
    while offset + 16 <= len(data):
        seconds, fraction, captured, _ = struct.unpack(endian + "IIII", data[offset:offset + 16])
        # Microseconds, or nanoseconds in the nanosecond format (its magic ends in 3c 4d or 4d 3c).
        stamp = seconds + fraction * (1e-9 if magic in (b"\x4d\x3c\xb2\xa1", b"\xa1\xb2\x3c\x4d") else 1e-6)
        frame = data[offset + 16:offset + 16 + captured]
        offset += 16 + captured
        if len(frame) < captured:
            raise CaptureError("the capture is cut")
        if link == 1:  # Ethernet
            if len(frame) < 14 or frame[12:14] != b"\x08\x00":
                continue
            ip = frame[14:]
        elif link == 113:  # Linux cooked
            if len(frame) < 16 or frame[14:16] != b"\x08\x00":
                continue
            ip = frame[16:]
        elif link == 276:  # Linux cooked v2
            if len(frame) < 20 or frame[0:2] != b"\x08\x00":
                continue
            ip = frame[20:]
        elif link == 0:  # BSD loopback
            ip = frame[4:]
        elif link in (12, 101):  # raw IP
            ip = frame
        else:
            raise CaptureError("link type %d is not read" % link)
        if len(ip) < 20 or ip[0] >> 4 != 4 or ip[9] != 17:
            continue
        header = (ip[0] & 15) * 4
        total = struct.unpack(">H", ip[2:4])[0]
        udp = ip[header:total]
        if len(udp) < 8:
            continue
        sport, dport, length = struct.unpack(">HHH", udp[:6])
        if timed:
            yield stamp, total, (ip[12:16], sport), (ip[16:20], dport), udp[8:length]
        else:
            yield (ip[12:16], sport), (ip[16:20], dport), udp[8:length]
    if offset != len(data):
        raise CaptureError("the capture is cut")


def packets(capture):
    """The packets the UDP layer's commands carried, fragments put together, each reliable one once; and the
    number of commands read."""
    out = []
    seen_reliable = set()
    pieces = {}
    commands = 0
    for source, destination, payload in capture:
        if len(payload) < 2:
            raise CaptureError("a datagram of %d bytes has no peer word" % len(payload))
        peer = struct.unpack(">H", payload[:2])[0]
        if peer & COMPRESSED:
            raise CaptureError("a compressed datagram")
        at = 4 if peer & SENT_TIME else 2
        while at < len(payload):
            if at + 4 > len(payload):
                raise CaptureError("a command header is cut")
            command = payload[at] & 0x0F
            channel = payload[at + 1]
            sequence = struct.unpack(">H", payload[at + 2:at + 4])[0]
            size = COMMAND_SIZES.get(command)
            if size is None or at + size > len(payload):
                raise CaptureError("command %d at byte %d does not read" % (command, at))
            commands += 1
            body = payload[at + 4:at + size]
            at += size
            if command not in WITH_DATA:
                continue
            length_at = 0 if command == 6 else 2
            length = struct.unpack(">H", body[length_at:length_at + 2])[0]
            if at + length > len(payload):
                raise CaptureError("command %d says %d bytes, the datagram holds fewer" % (command, length))
            data = payload[at:at + length]
            at += length
            flow = (source, destination, channel)
            if command in (6, 8):
                if (flow, sequence) in seen_reliable:
                    continue
                seen_reliable.add((flow, sequence))
            if command in FRAGMENTS:
                start, _, count, number, total, offset = struct.unpack(">HHIIII", body[:20])
                if number >= count or offset + length > total:
                    raise CaptureError("a fragment lies outside its packet")
                key = (flow, command, start)
                whole, got = pieces.setdefault(key, (bytearray(total), set()))
                whole[offset:offset + length] = data
                got.add(number)
                if len(got) == count:
                    out.append(bytes(whole))
                    del pieces[key]
                continue
            out.append(bytes(data))
    return out, commands


def cstring_ends_by(block, last):
    return 0 in block[:last + 1]


def check_message(packet, problems, counts):
    if not packet:
        problems.append("an empty packet")
        return
    if packet[0] == HELLO:
        counts["hello"] = counts.get("hello", 0) + 1
        if len(packet) != 14 or packet[1:5] != b"TVNP":
            problems.append("a hello of %d bytes that does not read" % len(packet))
        return
    if packet[0] != USER:
        problems.append("a packet of framing byte %d" % packet[0])
        return
    if len(packet) < 5:
        problems.append("a user datagram without a type word")
        return
    kind = struct.unpack("<I", packet[1:5])[0]
    body = packet[5:]
    counts[kind] = counts.get(kind, 0) + 1
    counts[("bytes", kind)] = counts.get(("bytes", kind), 0) + len(packet)
    if kind == 35:
        if len(body) != 8 + 296 or struct.unpack("<II", body[:8]) != (20, 296):
            problems.append("a 35 of %d bytes with words %s" % (len(body), struct.unpack("<II", body[:8])))
            return
        car = struct.unpack("<QI", body[8 + 264:8 + 276])
        counts[("car", car)] = counts.get(("car", car), 0) + 1
        # Padding after the boost flag, after the player id's GUID and index (at 264), and at the end.
        payload = body[8:]
        for name, (start, end) in (("after the boost flag", (109, 112)), ("after the player index", (276, 280)),
                                   ("at the end", (289, 296))):
            if any(payload[start:end]):
                problems.append("a 35 whose padding %s is not zero" % name)
    elif kind == 38:
        if len(body) < 16:
            problems.append("a 38 of %d bytes" % len(body))
            return
        version, _, size, count = struct.unpack("<IiII", body[:16])
        if version != 20 or size != 328 or len(body) != 16 + 328 * count:
            problems.append("a 38 of %d bytes: version %d, size %d, count %d" % (len(body), version, size, count))
            return
        for i in range(count):
            record = body[16 + 328 * i:16 + 328 * (i + 1)]
            for name, (start, end) in (("object header", (0, 8)), ("padding at 204", (204, 208)),
                                       ("avatar word", (320, 324)), ("padding at 324", (324, 328))):
                if any(record[start:end]):
                    problems.append("a 38's description %d has its %s not zero" % (i, name))
            for name, start in (("player name", 36), ("team name", 100)):
                if not cstring_ends_by(record[start:start + 64], 63):
                    problems.append("a 38's description %d has no NUL in its %s by byte 63" % (i, name))
    elif kind == 41:
        if len(body) != 12 or struct.unpack("<I", body[:4])[0] != 8:
            problems.append("a 41 of %d bytes" % len(body))
        elif not math.isfinite(struct.unpack("<d", body[4:])[0]):
            problems.append("a 41 whose time is not finite")
    elif kind == 48:
        if len(body) != 20 or struct.unpack("<I", body[:4])[0] != 16:
            problems.append("a 48 of %d bytes" % len(body))
        elif not all(math.isfinite(t) for t in struct.unpack("<dd", body[4:])):
            problems.append("a 48 whose times are not finite")


def check(data):
    """The problems found and a summary line."""
    packet_list, commands = packets(datagrams(data))
    problems, counts = [], {}
    for packet in packet_list:
        check_message(packet, problems, counts)
    for kind in (35, 38, 41, 48):
        if not counts.get(kind):
            problems.append("no message of type %d was captured" % kind)
    summary = "%d commands, %d packets: %s" % (commands, len(packet_list), ", ".join(
        "%s x%d" % (k, counts[k]) for k in sorted((k for k in counts if not isinstance(k, tuple)), key=str)))
    return problems, summary + "\n" + traffic(data, counts)


def traffic(data, counts):
    """What the game's traffic costs: the bytes on the wire (IP datagrams, each way) a second over the capture,
    and each car's updates (35) a second, as messages and as the share of the wire the cars' updates take."""
    first = last = None
    wire = 0
    for stamp, size, _, _, _ in datagrams(data, timed=True):
        first = stamp if first is None else first
        last = stamp
        wire += size
    cars = {k[1]: n for k, n in counts.items() if isinstance(k, tuple) and k[0] == "car"}
    if first is None or last <= first or not cars:
        return "too little traffic to measure"
    span = last - first
    updates = sum(cars.values())
    message_bytes = counts.get(("bytes", 35), 0)
    every = sum(n for k, n in counts.items() if isinstance(k, tuple) and k[0] == "bytes")
    # The wire's bytes shared out by the messages' bytes: the cars' part of the headers and the protocol's acks.
    cars_wire = wire * message_bytes / every if every else 0.0
    return ("over %.1f s: %d bytes on the wire, %.0f B/s; %d cars sent %d updates, %.1f a second each: %.0f B/s "
            "a car as messages, %.0f B/s a car on the wire" %
            (span, wire, wire / span, len(cars), updates, updates / len(cars) / span,
             message_bytes / len(cars) / span, cars_wire / len(cars) / span))


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    try:
        with open(argv[1], "rb") as f:
            problems, summary = check(f.read())
    except (OSError, CaptureError) as e:
        print("the capture does not read: %s" % e)
        return 2
    print(summary)
    for problem in problems[:40]:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
