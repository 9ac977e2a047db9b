"""What the sound checks ask sox about a recorded mix: levels of stretches of it and where a logged sound begins.

sox, not our code, measures: every level here is sox's `stat` of a trimmed stretch. Positions and lengths are
seconds when given as floats and sample frames when given as ints.

The onset test is the one the checks share: for a sound logged to start at t, the floor is the median level of
the windows (20 ms by default) from t - 240 ms to t - 40 ms; the sound is found when a window starting within
40 ms of t is at least 12 dB over that floor (a floor under SILENT_RMS counts as SILENT_RMS), in the mix as it is
or in one of the filtered forms asked for.
"""
import math
import re
import statistics
import subprocess

WINDOW = 0.020
TOLERANCE = 0.040
FLOOR_SPAN = 0.200
OVER_DB = 12.0
SILENT_RMS = 1e-4


def sox(*args):
    """Runs sox; its standard output and error (where `stat` writes) as one text. A failed run raises."""
    done = subprocess.run(["sox", *[str(a) for a in args]], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("sox " + " ".join(str(a) for a in args) + ": " + done.stderr)
    return done.stdout + done.stderr


def is_48k_stereo(wav):
    """Whether the recording is at 48 kHz in two channels, as the game's mix is written."""
    info = sox("--i", wav)
    return (re.search(r"Sample Rate\s+:\s+48000", info) is not None and
            re.search(r"Channels\s+:\s+2", info) is not None)


class Checks:
    """Prints each check "ok:" or "FAIL:" with what it holds, keeping the failed ones."""

    def __init__(self):
        self.failures = []

    def __call__(self, ok, what):
        print(("ok:   " if ok else "FAIL: ") + what)
        if not ok:
            self.failures.append(what)


def position(value):
    """A position or length as sox's trim takes it: an int counts sample frames, a float seconds."""
    return "%ds" % max(0, value) if isinstance(value, int) else "%.4f" % max(0.0, value)


def rms(wav, start, length, *effects):
    """sox's RMS amplitude of a stretch, after the given effects (a remix to one channel, a filter)."""
    text = sox(wav, "-n", "trim", position(start), position(length), *effects, "stat")
    found = re.search(r"RMS\s+amplitude:\s+(\S+)", text)
    return float(found.group(1)) if found else 0.0


def rms_db(wav, start, length, *effects):
    """The RMS level of a stretch in dB of full scale."""
    return 20.0 * math.log10(max(rms(wav, start, length, *effects), 1e-12))


def seconds(wav):
    """The length of a recording in seconds."""
    return float(subprocess.run(["soxi", "-D", wav], capture_output=True, text=True, check=True).stdout)


def window_levels(wav, begin, end, effects=(), window=WINDOW):
    """The levels of the whole windows from begin to end."""
    levels = []
    t = max(0.0, begin)
    while t + window <= end + 1e-9:
        levels.append(rms(wav, t, window, *effects))
        t += window
    return levels


def onset(wav, at, total, forms=((),), window=WINDOW):
    """Whether a sound logged at `at` s begins in the mix there: (found, floor, loudest window near it), from the
    first of the forms (each a tuple of sox effects) that finds it, else from the last."""
    result = (False, 0.0, 0.0)
    for effects in forms:
        floor_levels = window_levels(wav, at - TOLERANCE - FLOOR_SPAN, at - TOLERANCE, effects, window)
        floor = max(statistics.median(floor_levels) if floor_levels else 0.0, SILENT_RMS)
        best = max(window_levels(wav, at - TOLERANCE, min(total, at + TOLERANCE + window), effects, window) or [0.0])
        result = (best >= floor * 10.0 ** (OVER_DB / 20.0), floor, best)
        if result[0]:
            return result
    return result
