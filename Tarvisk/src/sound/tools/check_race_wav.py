#!/usr/bin/env python3
"""Checks a recorded race mix against the body and seat sounds the game logged starting.

sox, not our code, measures the mix (sox_levels.py). The game logs each start of a car's or a turret's body or
seat sound ("sound start at T s: human car front") and the time the mix begins; the listener rides with the
human player, so the human player's starts are judged:

- Onsets. A start is judged when no other sound was logged starting in the 240 ms before it (its floor is then
  the mix without it). The sound must be found there: a 20 ms window within 40 ms of the start at least 12 dB
  over the floor, in the mix as it is or high-passed at 2 kHz, above the engines. The rolling loops fade in and
  are judged by their fade instead; their touchdown knocks ("_enter") are judged as onsets.
- The rolling fade. A rolling loop fades in over 1000 / (3 x frame ms) ms, its volume the square of the fade's
  share. Where a rolling loop starts with nothing rolling before it (the high band over the 200 ms before the
  start at least 12 dB under the band after the fade), the band must rise as that fade does: still 3 dB or more
  under its plateau at 70 % of the fade (the square law gives 6 dB; the touchdown knocks fill the start of it),
  within 3 dB of it in the fade's last window.
- Every kind named with --expect (a sound's name, "rolling_sand" for instance) must have been logged at least
  once for the human player, and at least one start and one fade must have been judged.

Usage: check_race_wav.py <run.log> <mix.wav> [--frame-ms 33.333] [--expect name ...] [--table]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sox_levels import FLOOR_SPAN, TOLERANCE, WINDOW, onset, rms_db, seconds  # noqa: E402

HIGH_PASS = ("remix", "1,2", "sinc", "2000")
FORMS = (("remix", "1,2"), HIGH_PASS)
MIX_START = re.compile(r"the sound mix starts at (-?\d+\.\d+) s")
START = re.compile(r"sound start at (-?\d+\.\d+) s: (\S+) (\S+) (.+?)\s*$")
QUIET_BEFORE_DB = 12.0


def fade_ms(frame_ms):
    return 1000.0 / (3.0 * frame_ms)


def fade_judgement(wav, at, fade, total):
    """None when something already rolled before `at`; else (ok, text) for the band's rise over the fade."""
    if at + fade + 0.3 > total or at < 0.25:
        return None
    plateau = rms_db(wav, at + fade + 0.05, 0.2, *HIGH_PASS)
    before = rms_db(wav, at - 0.2, 0.2, *HIGH_PASS)
    if before > plateau - QUIET_BEFORE_DB:
        return None
    late = rms_db(wav, at + 0.7 * fade - WINDOW / 2, WINDOW, *HIGH_PASS)
    end = rms_db(wav, at + fade - WINDOW, WINDOW, *HIGH_PASS)
    ok = late <= plateau - 3.0 and end >= plateau - 3.0
    text = "plateau %.1f dB, %.1f dB before, %.1f dB at 70 %% of the fade, %.1f dB at its end (fade %.0f ms)" % (
        plateau, before, late, end, fade * 1000.0)
    return ok, text


def main(argv):
    args = argv[1:]
    if len(args) < 2:
        print(__doc__)
        return 2
    log, wav = args[0], args[1]
    frame_ms = 33.333
    expected = []
    table = "--table" in args
    i = 2
    while i < len(args):
        if args[i] == "--frame-ms" and i + 1 < len(args):
            frame_ms = float(args[i + 1])
            i += 2
        elif args[i] == "--expect":
            i += 1
            while i < len(args) and not args[i].startswith("--"):
                expected.append(args[i])
                i += 1
        else:
            i += 1
    mix_start = None
    starts = []
    with open(log, errors="replace") as f:
        for line in f:
            m = MIX_START.search(line)
            if m and mix_start is None:
                mix_start = float(m.group(1))
            m = START.search(line)
            if m:
                starts.append((float(m.group(1)), m.group(2), m.group(3), m.group(4)))
    if mix_start is None:
        print("the log holds no mix start")
        return 1
    total = seconds(wav)
    fade = fade_ms(frame_ms) / 1000.0
    times = sorted(t - mix_start for t, _, _, _ in starts)
    failed = []
    judged_onsets = judged_fades = 0
    mine = [(t - mix_start, obj, name) for t, player, obj, name in starts if player == "human"]
    for name in expected:
        if not any(n == name for _, _, n in mine):
            failed.append("%s never started" % name)
    for at, obj, name in mine:
        if at < FLOOR_SPAN + TOLERANCE or at + TOLERANCE + WINDOW > total:
            continue
        if name.startswith("rolling") and not name.endswith("_enter"):
            result = fade_judgement(wav, at, fade, total)
            if result is None:
                if table:
                    print("%-28s at %8.3f s: rolled into, not judged" % (obj + " " + name, at))
                continue
            judged_fades += 1
            ok, text = result
            print("%-28s at %8.3f s: %s: %s" % (obj + " " + name, at, text, "rises" if ok else "DOES NOT RISE"))
            if not ok:
                failed.append("%s at %.3f s" % (name, at))
            continue
        crowded = any(at - FLOOR_SPAN - TOLERANCE <= t < at - 1e-6 for t in times)
        if crowded:
            if table:
                print("%-28s at %8.3f s: another start just before, not judged" % (obj + " " + name, at))
            continue
        judged_onsets += 1
        ok, floor, best = onset(wav, at, total, FORMS)
        print("%-28s at %8.3f s: floor %.4f, loudest near it %.4f: %s" % (obj + " " + name, at, floor, best,
                                                                          "found" if ok else "NOT FOUND"))
        if not ok:
            failed.append("%s at %.3f s" % (name, at))
    print("%d human starts logged (%d of every player), %d onsets and %d fades judged" % (
        len(mine), len(starts), judged_onsets, judged_fades))
    if judged_onsets == 0 or judged_fades == 0:
        failed.append("nothing judged" if judged_onsets == judged_fades == 0 else
                      "no onset judged" if judged_onsets == 0 else "no fade judged")
    for f in failed:
        print("FAILED: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
