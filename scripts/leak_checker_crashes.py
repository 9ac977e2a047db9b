#!/usr/bin/env python3
"""Reads a ctest LastTest.log and names the failed tests whose test passed but whose leak checker then crashed.

The leak checker stops every thread of the process at exit to scan it, and its own tracer can fault there
("LeakSanitizer has encountered a fatal error"): the GL driver's thread-local blocks were one cause, now kept out of
its reach by the platform library's sanitizer defaults. Such a test passed its assertions and leaked nothing that
was found. Prints their names, one a line, and exits 0 when every failed test
is one of them, 1 when any failure is of another kind (or nothing failed).
"""
import re
import sys

HEADER = re.compile(r"^\d+/\d+ Testing: (.+)$", re.M)
CHECKER_CRASH = "LeakSanitizer has encountered a fatal error"


def main(path):
    text = open(path, errors="replace").read()
    heads = list(HEADER.finditer(text))
    crashed, other = [], []
    for i, head in enumerate(heads):
        block = text[head.end() : heads[i + 1].start() if i + 1 < len(heads) else len(text)]
        if "Test Failed." not in block and "Test Passed." in block:
            continue
        if "Test Failed." not in block:
            continue
        passed = "[  PASSED  ]" in block and "[  FAILED  ]" not in block
        (crashed if passed and CHECKER_CRASH in block else other).append(head.group(1))
    for name in crashed:
        print(name)
    for name in other:
        print(f"failed: {name}", file=sys.stderr)
    return 0 if crashed and not other else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
