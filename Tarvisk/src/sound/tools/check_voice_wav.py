#!/usr/bin/env python3
"""Checks that the announcer is heard in a recorded race mix where the game logged its lines starting.

sox, not our code, measures the mix (sox_levels.py). The game logs the time the mix begins ("the sound mix starts
at T s") and each voice-over it starts ("voice-over start at T s: name"). For every logged line, the mix is
band-passed to the speech band (300-3400 Hz) and its level over the line's first SPOKEN seconds must stand at least
OVER_DB over the FLOOR seconds ending GAP before the start. The lines named with --expect (each a name, or several
names joined by "|" of which one will do: "1st|2nd|3rd|4th" for the place at the finish) must have been logged.

Usage: check_voice_wav.py <run.log> <mix.wav> [--expect name[|name...] ...] [--table]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sox_levels import rms_db, seconds  # noqa: E402

SPEECH_BAND = ("remix", "1,2", "sinc", "300-3400")
SPOKEN = 0.6
FLOOR = 0.5
GAP = 0.05
OVER_DB = 6.0
MIX_START = re.compile(r"the sound mix starts at (-?\d+\.\d+) s")
VOICE = re.compile(r"voice-over start at (-?\d+\.\d+) s: (\S+)\s*$")


def read_log(path):
    mix_start = None
    lines = []
    with open(path, errors="replace") as log:
        for text in log:
            found = MIX_START.search(text)
            if found and mix_start is None:
                mix_start = float(found.group(1))
                continue
            found = VOICE.search(text)
            if found:
                lines.append((float(found.group(1)), found.group(2)))
    return mix_start, lines


def judge(wav, at, total):
    """(heard, floor dB, spoken dB) for a line starting `at` seconds into the mix."""
    floor = rms_db(wav, max(0.0, at - GAP - FLOOR), min(FLOOR, max(0.0, at - GAP)), *SPEECH_BAND)
    spoken = rms_db(wav, at, min(SPOKEN, max(0.0, total - at)), *SPEECH_BAND)
    return spoken >= floor + OVER_DB, floor, spoken


def check(log_path, wav, expect, table=False):
    """The faults found, one text each; none when the announcer is heard at every logged line."""
    mix_start, lines = read_log(log_path)
    if mix_start is None:
        return ["the log names no start of the sound mix"]
    total = seconds(wav)
    faults = []
    names = [name for _, name in lines]
    for wanted in expect:
        choices = wanted.split("|")
        if not any(name in choices for name in names):
            faults.append("no voice-over " + " or ".join(choices) + " was logged")
    for when, name in lines:
        at = when - mix_start
        if at < GAP or at >= total:
            faults.append("%s at %.3f s lies outside the mix (%.3f s long)" % (name, at, total))
            continue
        heard, floor, spoken = judge(wav, at, total)
        if table:
            print("%-12s at %8.3f s: speech band %6.1f dB over a floor of %6.1f dB (%+.1f dB)%s" %
                  (name, at, spoken, floor, spoken - floor, "" if heard else "  NOT HEARD"))
        if not heard:
            faults.append("%s at %.3f s: the speech band rises %.1f dB, under %.1f dB" % (name, at, spoken - floor,
                                                                                         OVER_DB))
    return faults


def main(argv):
    args = argv[1:]
    table = "--table" in args
    args = [a for a in args if a != "--table"]
    expect = []
    while "--expect" in args:
        i = args.index("--expect")
        if i + 1 >= len(args):
            print(__doc__.strip().splitlines()[-1], file=sys.stderr)
            return 2
        expect.append(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        faults = check(args[0], args[1], expect, table)
    except (OSError, RuntimeError, ValueError) as error:
        print("check_voice_wav.py: %s" % error, file=sys.stderr)
        return 1
    for fault in faults:
        print("FAIL " + fault)
    print("the announcer is heard at every logged line" if not faults else "%d fault(s)" % len(faults))
    return 0 if not faults else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
