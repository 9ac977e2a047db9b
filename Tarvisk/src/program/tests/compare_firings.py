#!/usr/bin/env python3
"""Compares the event triggers' firings a race logged with a golden list. Each line is
"frame <n> <trigger> actuator <id> -> <targets>"; a logged line matches a golden one when everything after the
frame is equal and the frames differ by at most two (the race's times may shift by a frame or so between runs).
Every golden line must be matched by its own logged line and no logged line may be left over. On a difference
it prints both lists as a unified diff and fails.

Usage: compare_firings.py <golden> <logged>
"""
import difflib
import re
import sys

TOLERANCE = 2
LINE = re.compile(r"^frame (\d+) (.*)$")


def parse(lines):
    out = []
    for line in lines:
        m = LINE.match(line)
        if not m:
            return None
        out.append((int(m.group(1)), m.group(2)))
    return out


def matches(golden, logged):
    used = [False] * len(logged)
    for frame, rest in golden:
        for i, (f, r) in enumerate(logged):
            if not used[i] and r == rest and abs(f - frame) <= TOLERANCE:
                used[i] = True
                break
        else:
            return False
    return all(used)


def main(golden_path, logged_path):
    with open(golden_path) as f:
        golden_lines = f.read().splitlines()
    with open(logged_path) as f:
        logged_lines = f.read().splitlines()
    golden, logged = parse(golden_lines), parse(logged_lines)
    if golden is not None and logged is not None and golden and matches(golden, logged):
        return 0
    if not golden:
        print("the golden list of firings is empty or not a list of firings")
    sys.stdout.writelines(line + "\n" for line in difflib.unified_diff(golden_lines, logged_lines, golden_path,
                                                                        logged_path, lineterm=""))
    return 1


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
