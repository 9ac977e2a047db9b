#!/usr/bin/env python3
"""Checks a recorded race mix against the body and seat sounds the game logged starting.

sox, not our code, measures the mix (sox_levels.py). The game logs each start of a car's or a turret's body or
seat sound ("sound start at T s: human car front") and the time the mix begins; the listener rides with the
human player, so the human player's starts are judged.

With --without, the same race rendered without the human player's body and seat sounds (its log and its mix,
race_without_human_sounds.sh) is taken from the mix: what is left is those sounds alone, and the other cars'
rolling and scrapes, which mask many of them in the mix, are gone. The two must be the same race: every start of
the other players is logged at the same time in both logs, or the check fails.

- Onsets. A start is judged when no other sound was logged starting in the 240 ms before it (with --without, no
  other sound of the human player; the others' are not in what is left), its floor then being what sounds without
  it. The sound must be found there: a 20 ms window within 40 ms of the start at least 12 dB over the floor, as it
  is or high-passed at 2 kHz, above the engines. With --without a start is judged in what is left, so a sound
  logged but never mixed fails wherever it falls; each found start is then told "heard" where the same test also
  finds it in the mix itself, and "masked" where the other players' sounds cover it there. What is left also
  holds the human's own loops (its rolling, its scrapes): a start under them that is not 12 dB over them but
  still rises 3 dB (BEGINS_DB) within 40 ms of its time, as it is or high-passed, is told "begins under the
  human's own sounds" and not judged; one that does not rise even that much fails. The rolling loops fade in and
  are judged by their fade instead; their touchdown knocks ("_enter") are judged as onsets.
- The rolling fade. A rolling loop's fade level rises 3 per millisecond of frame time to 1000, so it swells over
  1000 / (3 x frame ms) frames (1000 / 3 ms whatever the frame time), its volume the square of the level's
  share. Where a rolling loop starts with nothing rolling before it (the high band over the 200 ms before the
  start's 40 ms tolerance at least 12 dB under the band after the fade), the band must rise as that fade does: still 3 dB or more
  under its plateau at 70 % of the fade (the square law gives 6 dB; the touchdown knocks fill the start of it),
  within 3 dB of it in the fade's last window.
- The logged times. A start is logged with the time its voice begins in the mix; where starts are found over
  silence (with --without), the median of where each begins against its logged time must be within 10 ms
  (START_OFFSET) of it: a log a frame late or early fails.
- Every kind named with --expect (a sound's name, "rolling_sand" for instance) must have been logged at least
  once for the human player, and at least one start and one fade must have been judged.

Usage: check_race_wav.py <run.log> <mix.wav> [--without <run.log> <mix.wav>] [--frame-ms 33.333]
                         [--expect name ...] [--table]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sox_levels import (FLOOR_SPAN, SILENT_RMS, TOLERANCE, WINDOW, onset, rms, rms_db,  # noqa: E402
                        seconds, window_levels)

HIGH_PASS = ("remix", "1,2", "sinc", "2000")
FORMS = (("remix", "1,2"), HIGH_PASS)
MIX_START = re.compile(r"the sound mix starts at (-?\d+\.\d+) s")
START = re.compile(r"sound start at (-?\d+\.\d+) s: (\S+) (\S+) (.+?)\s*$")
QUIET_BEFORE_DB = 12.0
# A start not found in the mix less the race without the human's sounds still begins there when it rises this
# much over the human's own sounds before it. Away from any start, what is left keeps within 2.3 dB of its floor
# at 76 of 80 times drawn at random over the first race (the loops' speed and drift move it; at the others it rose
# 3.4 to 18 dB); sounds under the human's own rolling rise 4 to 11 dB.
BEGINS_DB = 3.0
# The logs write their times to the millisecond.
SAME_TIME = 0.0015
# How far the starts found over silence may begin from their logged times (the median of them), in seconds.
START_OFFSET = 0.010


def fade_seconds(frame_ms):
    """The rolling fade's length: 1000 / (3 x frame ms) frames of frame ms each."""
    return 1000.0 / (3.0 * frame_ms) * frame_ms / 1000.0


def fade_judgement(wav, at, fade, total):
    """None when something already rolled before `at`; else (ok, text) for the band's rise over the fade."""
    if at + fade + 0.3 > total or at < 0.25:
        return None
    plateau = rms_db(wav, at + fade + 0.05, 0.2, *HIGH_PASS)
    # Before the start's tolerance, as an onset's floor is.
    before = rms_db(wav, at - TOLERANCE - 0.2, 0.2, *HIGH_PASS)
    if before > plateau - QUIET_BEFORE_DB:
        return None
    late = rms_db(wav, at + 0.7 * fade - WINDOW / 2, WINDOW, *HIGH_PASS)
    end = rms_db(wav, at + fade - WINDOW, WINDOW, *HIGH_PASS)
    ok = late <= plateau - 3.0 and end >= plateau - 3.0
    text = "plateau %.1f dB, %.1f dB before, %.1f dB at 70 %% of the fade, %.1f dB at its end (fade %.0f ms)" % (
        plateau, before, late, end, fade * 1000.0)
    return ok, text


def read_log(log):
    """The mix's start and the logged starts (time, player, object, name) of a game's log."""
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
    return mix_start, starts


def others(starts, mix_start):
    return [(t - mix_start, player, obj, name) for t, player, obj, name in starts if player != "human"]


def same_race(full, without):
    """Why the two logs are not of the same race (the other players' starts differ), or None."""
    if len(full) != len(without):
        return "the other players started %d sounds in the race and %d in the race without the human's" % (
            len(full), len(without))
    for a, b in zip(full, without):
        if a[1:] != b[1:] or abs(a[0] - b[0]) > SAME_TIME:
            return "the other players' starts part at %.3f s: %s %s %s against %.3f s: %s %s %s" % (a + b)
    return None


def difference(wav, without, folder):
    """The mix less the race's mix without the human player's sounds, as a WAV in the folder."""
    left = os.path.join(folder, "left.wav")
    done = subprocess.run(["sox", "-m", "-v", "1", wav, "-v", "-1", without, left], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("sox could not take one mix from the other: " + done.stderr)
    return left


def began(wav, at, total):
    """Whether something begins at `at` though under the 12 dB a found onset needs: a window within 40 ms of it at
    least BEGINS_DB over the floor of the human's own sounds before it, in either form."""
    for effects in FORMS:
        floor_levels = window_levels(wav, at - TOLERANCE - FLOOR_SPAN, at - TOLERANCE, effects)
        floor = statistics.median(floor_levels) if floor_levels else 0.0
        levels = window_levels(wav, at - TOLERANCE, min(total, at + TOLERANCE + WINDOW), effects)
        if floor > SILENT_RMS and max(levels or [0.0]) >= floor * 10.0 ** (BEGINS_DB / 20.0):
            return True
    return False


def onset_offset(wav, at, total, floor):
    """Where a found sound begins against its logged time, in seconds (negative: before it): the first 5 ms window
    from 100 ms before the time that is 12 dB over the floor; None when none is."""
    step = 0.005
    t = max(0.0, at - 0.1)
    while t + step <= min(total, at + TOLERANCE + WINDOW):
        if rms(wav, t, step, *FORMS[0]) >= max(floor, SILENT_RMS) * 10.0 ** (12.0 / 20.0):
            return t - at
        t += step
    return None


def parse(args):
    options = {"frame_ms": 33.333, "expected": [], "table": "--table" in args, "without": None}
    i = 2
    while i < len(args):
        if args[i] == "--frame-ms" and i + 1 < len(args):
            options["frame_ms"] = float(args[i + 1])
            i += 2
        elif args[i] == "--without" and i + 2 < len(args):
            options["without"] = (args[i + 1], args[i + 2])
            i += 3
        elif args[i] == "--expect":
            i += 1
            while i < len(args) and not args[i].startswith("--"):
                options["expected"].append(args[i])
                i += 1
        else:
            i += 1
    return options


def main(argv):
    args = argv[1:]
    if len(args) < 2:
        print(__doc__)
        return 2
    log, wav = args[0], args[1]
    options = parse(args)
    table = options["table"]
    mix_start, starts = read_log(log)
    if mix_start is None:
        print("the log holds no mix start")
        return 1
    folder = None
    judged_in = wav
    if options["without"]:
        without_start, without_starts = read_log(options["without"][0])
        if without_start is None:
            print("the log of the race without the human's sounds holds no mix start")
            return 1
        apart = same_race(others(starts, mix_start), others(without_starts, without_start))
        if apart:
            print("FAILED: not the same race: " + apart)
            return 1
        folder = tempfile.mkdtemp(prefix="race_wav_")
    try:
        if folder:
            judged_in = difference(wav, options["without"][1], folder)
        return judge(wav, judged_in, starts, mix_start, options, table)
    finally:
        if folder:
            shutil.rmtree(folder, ignore_errors=True)


def judge(wav, judged_in, starts, mix_start, options, table):
    """Judges the human player's starts in `judged_in` (the mix, or the mix less the race without them)."""
    alone = judged_in != wav
    total = min(seconds(wav), seconds(judged_in))
    fade = fade_seconds(options["frame_ms"])
    mine = [(t - mix_start, obj, name) for t, player, obj, name in starts if player == "human"]
    # Sounds whose starts crowd a start: with the others taken out, only the human's own.
    times = sorted(at for at, _, _ in mine) if alone else sorted(t - mix_start for t, _, _, _ in starts)
    failed = []
    judged_onsets = judged_fades = heard = masked = under_own = 0
    offsets = []
    for name in options["expected"]:
        if not any(n == name for _, _, n in mine):
            failed.append("%s never started" % name)
    for at, obj, name in mine:
        what = obj + " " + name
        if at < FLOOR_SPAN + TOLERANCE or at + TOLERANCE + WINDOW > total:
            continue
        if name.startswith("rolling") and not name.endswith("_enter"):
            result = fade_judgement(judged_in, at, fade, total)
            if result is None:
                if table:
                    print("%-28s at %8.3f s: rolled into, not judged" % (what, at))
                continue
            judged_fades += 1
            ok, text = result
            print("%-28s at %8.3f s: %s: %s" % (what, at, text, "rises" if ok else "DOES NOT RISE"))
            if not ok:
                failed.append("%s at %.3f s" % (name, at))
            continue
        if any(at - FLOOR_SPAN - TOLERANCE <= t < at - 1e-6 for t in times):
            if table:
                print("%-28s at %8.3f s: another start just before, not judged" % (what, at))
            continue
        ok, floor, best = onset(judged_in, at, total, FORMS)
        verdict = "found" if ok else "NOT FOUND"
        if alone and not ok and began(judged_in, at, total):
            # It begins there, but over the human's own loops (what is left is nothing else): not judged.
            under_own += 1
            if table:
                print("%-28s at %8.3f s: floor %.4f, loudest near it %.4f: begins under the human's own sounds, "
                      "not judged" % (what, at, floor, best))
            continue
        judged_onsets += 1
        if ok and alone:
            if floor <= SILENT_RMS:
                offset = onset_offset(judged_in, at, total, floor)
                if offset is not None:
                    offsets.append(offset)
            if onset(wav, at, total, FORMS)[0]:
                heard += 1
                verdict = "found, heard in the mix"
            else:
                masked += 1
                verdict = "found, masked in the mix by the other players' sounds"
        print("%-28s at %8.3f s: floor %.4f, loudest near it %.4f: %s" % (what, at, floor, best, verdict))
        if not ok:
            failed.append("%s at %.3f s" % (name, at))
    print("%d human starts logged (%d of every player), %d onsets and %d fades judged%s" % (
        len(mine), len(starts), judged_onsets, judged_fades,
        ", in the mix less the race without them (%d found heard in the mix, %d masked there; %d more begin "
        "under the human's own sounds)" % (heard, masked, under_own) if alone else ""))
    if offsets:
        # The check takes the log's times as the mix's; this tells how far they are apart.
        median = statistics.median(offsets)
        print("the starts found over silence begin %d ms from their logged times (median of %d)" % (
            int(round(median * 1000.0)), len(offsets)))
        if abs(median) > START_OFFSET:
            failed.append("the starts found over silence begin %d ms from their logged times, more than %d" % (
                int(round(median * 1000.0)), int(round(START_OFFSET * 1000.0))))
    if judged_onsets == 0 or judged_fades == 0:
        failed.append("nothing judged" if judged_onsets == judged_fades == 0 else
                      "no onset judged" if judged_onsets == 0 else "no fade judged")
    for f in failed:
        print("FAILED: " + f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
