#!/usr/bin/env python3
"""Tests check_capture.py on small captures written here: one of good messages, and ones each spoilt in one way."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_capture  # noqa: E402

HOST = (b"\x7f\0\0\x01", 40000)
JOIN = (b"\x7f\0\0\x01", 40001)


def ip_udp(source, destination, payload):
    udp = struct.pack(">HHHH", source[1], destination[1], 8 + len(payload), 0) + payload
    ip = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 64, 17, 0, source[0], destination[0])
    return b"\0" * 12 + b"\x08\x00" + ip + udp  # an Ethernet header, as tcpdump gives it on the loopback


def pcap(frames):
    out = struct.pack("<IHHiIII", 0xa1b2c3d4, 2, 4, 0, 0, 262144, 1)
    for frame in frames:
        out += struct.pack("<IIII", 0, 0, len(frame), len(frame)) + frame
    return out


def reliable(data, sequence, channel=0):
    return struct.pack(">BBHH", 0x80 | 6, channel, sequence, len(data)) + data


def fragments(data, sequence, size):
    out = []
    pieces = [data[i:i + size] for i in range(0, len(data), size)]
    for n, piece in enumerate(pieces):
        out.append(
            struct.pack(">BBHHHIIII", 0x80 | 8, 0, sequence + n, sequence, len(piece), len(pieces), n, len(data),
                        n * size) + piece)
    return out


def datagram(*commands, sent_time=True):
    peer = 0x8000 | 1 if sent_time else 1
    head = struct.pack(">H", peer) + (struct.pack(">H", 1234) if sent_time else b"")
    return head + b"".join(commands)


def user(kind, body):
    return bytes([134]) + struct.pack("<I", kind) + body


def car():
    return user(35, struct.pack("<II", 20, 296) + b"\0" * 296)


def description(name=b"Host"):
    record = bytearray(328)
    record[36:36 + len(name)] = name
    record[100:104] = b"Team"
    return bytes(record)


def players(*records, count=None):
    count = len(records) if count is None else count
    return user(38, struct.pack("<IiII", 20, 6, 328, count) + b"".join(records))


def start(time=1000.5):
    return user(41, struct.pack("<Id", 8, time))


def enter(absolute=900.0, relative=3.0):
    return user(48, struct.pack("<Idd", 16, absolute, relative))


def hello():
    return bytes([100]) + b"TVNP" + b"\x01" + b"\0" * 8


def run(messages, spoil=None):
    """check() on a capture of the messages, each its own reliable command, the 38s in fragments of 300."""
    frames = [ip_udp(HOST, JOIN, datagram(struct.pack(">BBHHH", 1, 0, 0, 0, 0)))]  # an acknowledgement
    sequence = 1
    for m in messages:
        if m[0] == 134 and m[1] == 38:
            for piece in fragments(m, sequence, 300):
                frames.append(ip_udp(HOST, JOIN, datagram(piece)))
                sequence += 1
        else:
            frames.append(ip_udp(JOIN, HOST, datagram(reliable(m, sequence))))
            sequence += 1
    if spoil:
        frames = spoil(frames)
    return check_capture.check(pcap(frames))


GOOD = [hello(), car(), players(description(), description(b"Guest")), start(), enter()]


class CheckCaptureTest(unittest.TestCase):
    def test_a_capture_of_good_messages_passes(self):
        problems, summary = run(GOOD)
        self.assertEqual(problems, [])
        self.assertIn("35 x1", summary)
        self.assertIn("38 x1", summary)

    def test_a_reliable_command_sent_twice_counts_once(self):
        problems, summary = run(GOOD, spoil=lambda frames: frames + frames[-1:])
        self.assertEqual(problems, [])
        self.assertIn("48 x1", summary)

    def test_spoilt_messages_are_found(self):
        long_name = bytearray(description())
        long_name[36:100] = b"x" * 64
        avatar = bytearray(description())
        avatar[320] = 1
        header = bytearray(description())
        header[3] = 9
        padded = bytearray(car())
        padded[5 + 8 + 277] = 1
        cases = [
            ([car()[:-1]], "a 35 of 303 bytes"),
            ([user(35, struct.pack("<II", 21, 296) + b"\0" * 296)], "a 35 of 304 bytes with words (21, 296)"),
            ([bytes(padded)], "padding after the player index is not zero"),
            ([players(description(), count=2)], "a 38 of 344 bytes: version 20, size 328, count 2"),
            ([players(bytes(long_name))], "no NUL in its player name by byte 63"),
            ([players(bytes(avatar))], "has its avatar word not zero"),
            ([players(bytes(header))], "has its object header not zero"),
            ([start(float("nan"))], "a 41 whose time is not finite"),
            ([enter(float("inf"))], "a 48 whose times are not finite"),
            ([user(41, struct.pack("<Id", 16, 1.0))], "a 41 of 12 bytes"),
            ([bytes([7, 1, 2])], "a packet of framing byte 7"),
        ]
        for extra, expected in cases:
            with self.subTest(expected):
                problems, _ = run(GOOD + extra)
                self.assertTrue(any(expected in p for p in problems), problems)

    def test_a_missing_type_is_a_fault(self):
        problems, _ = run([hello(), car(), start(), enter()])
        self.assertIn("no message of type 38 was captured", problems)

    def test_a_cut_or_foreign_capture_does_not_read(self):
        good = pcap([ip_udp(HOST, JOIN, datagram(reliable(car(), 1)))])
        for data in (good[:-3], b"not a capture at all", good[:24] + b"\0" * 7):
            with self.subTest(len(data)):
                with self.assertRaises(check_capture.CaptureError):
                    check_capture.check(data)
        # A command that says more bytes than its datagram holds.
        lying = datagram(struct.pack(">BBHH", 0x80 | 6, 0, 1, 500) + b"\0" * 10)
        with self.assertRaises(check_capture.CaptureError):
            check_capture.check(pcap([ip_udp(HOST, JOIN, lying)]))


if __name__ == "__main__":
    unittest.main()
