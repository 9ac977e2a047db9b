#!/usr/bin/env python3
"""Compares the game's logged lines with a golden file: the lines' words must
be equal and their decimal numbers (times) agree to 0.05; whole numbers
(laps, places, levels) must be equal. On a difference it prints both files
as a unified diff and fails.

Usage: compare_run_log.py <golden> <logged>
"""
import difflib
import re
import sys

TOLERANCE = 0.05
DECIMAL = re.compile(r"-?\d+\.\d+")


def same(golden, logged):
    if DECIMAL.sub("#", golden) != DECIMAL.sub("#", logged):
        return False
    want = [float(x) for x in DECIMAL.findall(golden)]
    got = [float(x) for x in DECIMAL.findall(logged)]
    return all(abs(a - b) <= TOLERANCE + 1e-9 for a, b in zip(want, got))


def compare_files(golden_path, logged_path, same_line=same):
    """0 when every logged line is the same as the golden line of its place by `same_line`; else the first line
    that differs, the counts when they differ and both files as a unified diff are printed, and 1."""
    with open(golden_path) as f:
        golden = f.read().splitlines()
    with open(logged_path) as f:
        logged = f.read().splitlines()
    if len(golden) == len(logged) and all(same_line(a, b) for a, b in zip(golden, logged)):
        return 0
    for i, (a, b) in enumerate(zip(golden, logged)):
        if not same_line(a, b):
            print(f"line {i + 1} differs:\n  golden: {a}\n  logged: {b}")
            break
    if len(golden) != len(logged):
        print(f"{len(golden)} golden lines, {len(logged)} logged")
    sys.stdout.writelines(line + "\n" for line in difflib.unified_diff(golden, logged, golden_path, logged_path,
                                                                        lineterm=""))
    return 1


def main(golden_path, logged_path):
    return compare_files(golden_path, logged_path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
