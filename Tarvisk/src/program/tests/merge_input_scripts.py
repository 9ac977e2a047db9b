#!/usr/bin/env python3
"""Merges input scripts by frame into one: each script's events keep their
order and their frame, and where two scripts have events at the same frame
the first script's come first. Lines before a script's first "frame" line
(its comments) open the merged script in the order the scripts are given;
comments after a frame stay with that frame's events.

Usage: merge_input_scripts.py <out> <script> [<script> ...]
"""
import re
import sys

FRAME = re.compile(r"^frame\s+(\d+)\s*(#.*)?$")


def blocks(path):
    """The script's head and its (frame, lines) blocks, refused if frames go backwards."""
    head, out, frame = [], [], None
    with open(path) as f:
        for line in f.read().splitlines():
            m = FRAME.match(line)
            if m:
                n = int(m.group(1))
                if frame is not None and n < frame:
                    raise SystemExit(f"{path}: frame {n} after frame {frame}")
                frame = n
                out.append((n, [line]))
            elif frame is None:
                head.append(line)
            else:
                out[-1][1].append(line)
    return head, out


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    parts = [blocks(p) for p in argv[2:]]
    merged = []
    for head, _ in parts:
        merged.extend(head)
    keyed = []
    for order, (_, bs) in enumerate(parts):
        keyed.extend((frame, order, i, lines) for i, (frame, lines) in enumerate(bs))
    for _, _, _, lines in sorted(keyed):
        merged.extend(lines)
    with open(argv[1], "w") as f:
        f.write("\n".join(merged) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
