#!/usr/bin/env python3
"""Checks that the announcer is heard in a recorded race mix where the game logged its lines starting.

sox, not our code, measures the levels (sox_levels.py). The game logs the time the mix begins ("the sound mix
starts at T s") and each voice-over it starts ("voice-over start at T s: name"). For every logged line:
- the mix's speech band must rise: over the line's first SPOKEN seconds it stands at least OVER_DB over the FLOOR
  seconds ending GAP before the start. The band judged is the speech band above the engines' harmonics
  (JUDGED_BAND); the whole telephone band (300-3400 Hz) is printed beside it;
- with --voices <folder> (the spoken lines as WAVs, named by their sounds) and --project <soundproject> (which
  sound each logged name plays), the line itself must be found there: its normalised correlation with the mix
  peaks within TOLERANCE of the logged start at least MATCH high and MATCH_OVER times the typical correlation
  away from it. This tells the voice apart from any other sound starting with it.
The lines named with --expect (each a name, or several names joined by "|" of which one will do:
"1st|2nd|3rd|4th" for the place at the finish) must have been logged.

Usage: check_voice_wav.py <run.log> <mix.wav> [--voices <folder> --project <soundproject>] [--expect name[|name...] ...]
       [--table]
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sox_levels import rms_db, seconds  # noqa: E402

SPEECH_BAND = ("remix", "1,2", "sinc", "300-3400")
JUDGED_BAND = ("remix", "1,2", "sinc", "1000-3400")
TOLERANCE = 0.040
MATCH = 0.15
MATCH_OVER = 4.0
RATE = 48000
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


def rise(wav, at, total, band):
    """(floor dB, spoken dB) of a band for a line starting `at` seconds into the mix."""
    floor = rms_db(wav, max(0.0, at - GAP - FLOOR), min(FLOOR, max(0.0, at - GAP)), *band)
    spoken = rms_db(wav, at, min(SPOKEN, max(0.0, total - at)), *band)
    return floor, spoken


def samples(wav, start=None, length=None):
    """One channel of 32-bit float samples, as sox decodes them."""
    import numpy
    trim = [] if start is None else ["trim", "%.5f" % max(0.0, start), "%.5f" % length]
    done = subprocess.run(["sox", wav, "-t", "f32", "-r", str(RATE), "-c", "1", "-", *trim], capture_output=True)
    if done.returncode != 0:
        raise RuntimeError("sox cannot read " + wav + ": " + done.stderr.decode(errors="replace"))
    return numpy.frombuffer(done.stdout, dtype=numpy.float32).astype(numpy.float64)


def match(wav, at, voice):
    """(peak near the start, typical away from it) of the normalised correlation of a line with the mix."""
    import numpy
    line = samples(voice)
    reach = 1.0
    mix = samples(wav, at - reach, 2 * reach + len(line) / RATE)
    if len(mix) < len(line) + 2:
        return 0.0, 0.0
    size = 1 << int(numpy.ceil(numpy.log2(len(mix) + len(line))))
    dot = numpy.fft.irfft(numpy.fft.rfft(mix, size) * numpy.conj(numpy.fft.rfft(line, size)), size)
    lags = len(mix) - len(line) + 1
    dot = dot[:lags]
    energy = numpy.concatenate(([0.0], numpy.cumsum(mix * mix)))
    window = numpy.sqrt(numpy.maximum(energy[len(line):len(line) + lags] - energy[:lags], 1e-20))
    correlation = numpy.abs(dot) / (window * max(numpy.linalg.norm(line), 1e-20))
    start = int(round(reach * RATE))
    near = correlation[max(0, start - int(TOLERANCE * RATE)):start + int(TOLERANCE * RATE) + 1]
    away = numpy.concatenate((correlation[:max(0, start - int(0.2 * RATE))], correlation[start + int(0.2 * RATE):]))
    return float(near.max()) if len(near) else 0.0, float(numpy.median(away)) if len(away) else 0.0


def sounds_of(project):
    """The sound each event of a sound project plays."""
    return {e.get("name"): e.get("sound") for e in ElementTree.parse(project).iter("event") if e.get("name")}


def check(log_path, wav, expect, table=False, voices=None, project=None):
    """The faults found, one text each; none when the announcer is heard at every logged line."""
    mix_start, lines = read_log(log_path)
    sounds = sounds_of(project) if project else {}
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
        floor, spoken = rise(wav, at, total, JUDGED_BAND)
        whole = rise(wav, at, total, SPEECH_BAND)
        heard = spoken >= floor + OVER_DB
        found = ""
        if voices:
            voice = os.path.join(voices, sounds.get(name, name) + ".wav")
            if not os.path.isfile(voice):
                faults.append("%s at %.3f s: no spoken line %s to look for" % (name, at, voice))
            else:
                near, away = match(wav, at, voice)
                matched = near >= MATCH and near >= MATCH_OVER * away
                found = "; the line itself %s (correlation %.3f, %.3f away from it)" % (
                    "found" if matched else "NOT FOUND", near, away)
                if not matched:
                    faults.append("%s at %.3f s: the spoken line is not in the mix (correlation %.3f, %.3f away)" %
                                  (name, at, near, away))
        if table:
            print("%-12s at %8.3f s: speech band %+.1f dB (300-3400 Hz %+.1f dB) over its floor%s%s" %
                  (name, at, spoken - floor, whole[1] - whole[0], "" if heard else "  NOT HEARD", found))
        if not heard:
            faults.append("%s at %.3f s: the speech band rises %.1f dB, under %.1f dB" % (name, at, spoken - floor,
                                                                                         OVER_DB))
    return faults


def main(argv):
    args = argv[1:]
    table = "--table" in args
    args = [a for a in args if a != "--table"]
    expect = []
    options = {}
    for option in ("--voices", "--project"):
        if option in args:
            i = args.index(option)
            if i + 1 >= len(args):
                print(__doc__.strip().splitlines()[-2], file=sys.stderr)
                return 2
            options[option] = args[i + 1]
            del args[i:i + 2]
    if ("--voices" in options) != ("--project" in options):
        print("check_voice_wav.py: --voices and --project go together", file=sys.stderr)
        return 2
    while "--expect" in args:
        i = args.index("--expect")
        if i + 1 >= len(args):
            print(__doc__.strip().splitlines()[-2], file=sys.stderr)
            return 2
        expect.append(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    try:
        faults = check(args[0], args[1], expect, table, options.get("--voices"), options.get("--project"))
    except (OSError, RuntimeError, ValueError, ElementTree.ParseError) as error:
        print("check_voice_wav.py: %s" % error, file=sys.stderr)
        return 1
    for fault in faults:
        print("FAIL " + fault)
    print("the announcer is heard at every logged line" if not faults else "%d fault(s)" % len(faults))
    return 0 if not faults else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
