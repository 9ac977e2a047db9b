#!/usr/bin/env python3
"""Speaks the announcer's lines with espeak-ng and levels them all to one loudness.

Each line becomes <folder>/<sound name>.wav: 48 kHz mono 16-bit, the format the sound banks pack, its RMS brought
to TARGET_RMS_DB (within LEVEL_TOLERANCE_DB) so no line stands out of the mix louder than another, and compressed
so a line holds its level through its syllables. sox, not our code,
resamples, measures and sets the gain. Nothing is fetched: espeak-ng and sox are local programs.

Usage: make_voice_lines.py <folder>
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

RATE = 48000
# Loud enough to be heard over the race's engines; the compression below keeps the peaks under full scale.
TARGET_RMS_DB = -16.0
LEVEL_TOLERANCE_DB = 0.5
# A line whose peak passes this after levelling would clip: refused rather than distorted.
MAX_PEAK = 0.99
VOICE = ("-v", "en", "-s", "150")

# The race bank's lines: the last lap, the places at the finish, the countdown and the players' calls.
RACE_LINES = [
    ("vo_last_lap", "Last lap!"),
    ("vo_place_1", "Winner! First place!"),
    ("vo_place_2", "Second place."),
    ("vo_place_3", "Third place."),
    ("vo_place_4", "Fourth place."),
    ("vo_place_5", "Fifth place."),
    ("vo_place_6", "Sixth place."),
    ("vo_place_7", "Seventh place."),
    ("vo_place_8", "Eighth place."),
    ("vo_count_3", "Three."),
    ("vo_count_2", "Two."),
    ("vo_count_1", "One."),
    ("vo_count_go", "Go!"),
    # The players' own calls: the turret's weapons, a wreck, a shortcut, the driver's call for help, a windshield
    # hit and a partner's "yes" to a callout.
    ("vo_turret_upgraded", "Turret upgraded!"),
    ("vo_turret_downgraded", "Turret downgraded."),
    ("vo_wrecked", "Wrecked!"),
    ("vo_shortcut_open", "Shortcut open!"),
    ("vo_driver_needs_help", "Your driver needs help!"),
    ("vo_windshield_hit_vehicle", "Windshield hit!"),
    # The driver whose windshield a shooter hit hears its own line.
    ("vo_windshield_hit", "Your windshield is hit!"),
    ("vo_tc_positive", "Affirmative!"),
    # The team calls one partner sends the other: a "no", the driver's and the turret's requests.
    ("vo_tc_negative", "Negative!"),
    ("vo_tc_vehicle_needs_help", "I need help!"),
    ("vo_tc_vehicle_wants_shortcut_open", "Open the shortcut!"),
    ("vo_tc_turret_take_shortcut", "Take the shortcut!"),
    ("vo_tc_turret_needs_more_weapons", "I need more weapons!"),
]
# The announcer bank's lines, under the names its naming tables look for.
ANNOUNCER_LINES = [
    ("Race_1st", "You are in first place."),
    ("Race_2nd", "You are in second place."),
    ("Race_3rd", "You are in third place."),
    ("Race_Final_Lap", "Final lap!"),
    ("post_race_1st", "You are the winner!"),
    ("post_race_2nd", "Second place. So close."),
    ("post_race_4th", "Fourth place."),
]
LINES = RACE_LINES + ANNOUNCER_LINES


def run(*args):
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{args[0]} failed ({result.returncode}): {result.stderr.strip()}")
    return result.stderr


def stat(wav):
    """RMS and peak amplitude as sox's stat reports them."""
    report = run("sox", wav, "-n", "stat")
    values = {}
    for key in ("RMS     amplitude", "Maximum amplitude", "Minimum amplitude"):
        match = re.search(re.escape(key) + r":\s*(-?[0-9.eE+-]+)", report)
        if not match:
            raise RuntimeError(f"sox stat gave no {key.strip()} for {wav}")
        values[key] = float(match.group(1))
    peak = max(abs(values["Maximum amplitude"]), abs(values["Minimum amplitude"]))
    return values["RMS     amplitude"], peak


def db(amplitude):
    return 20.0 * math.log10(amplitude) if amplitude > 0.0 else -math.inf


def speak(name, text, folder, scratch):
    raw = os.path.join(scratch, name + ".raw.wav")
    plain = os.path.join(scratch, name + ".plain.wav")
    out = os.path.join(folder, name + ".wav")
    run("espeak-ng", *VOICE, "-w", raw, text)
    # Resampled to the banks' rate, the silence espeak-ng leaves at either end trimmed to a few milliseconds, and
    # compressed as an announcer's voice is, so its syllables stand level over a loud mix.
    run("sox", "-D", raw, "-r", str(RATE), "-c", "1", "-b", "16", plain, "silence", "1", "0.005", "0.1%", "reverse",
        "silence", "1", "0.005", "0.1%", "reverse", "compand", "0.001,0.05", "6:-70,-70,-40,-16,0,-10", "-8",
        "pad", "0.01", "0.05")
    rms, peak = stat(plain)
    if rms <= 0.0:
        raise RuntimeError(f"espeak-ng spoke nothing for {name} ({text!r})")
    # The gain's limiter catches the peaks the compression left over full scale; as it takes a little of the
    # level too, the gain is corrected from what came out, a few times at most.
    gain_db = TARGET_RMS_DB - db(rms)
    for _ in range(4):
        run("sox", "-D", plain, "-b", "16", out, "gain", "-l", f"{gain_db:.3f}")
        rms, peak = stat(out)
        if abs(db(rms) - TARGET_RMS_DB) <= LEVEL_TOLERANCE_DB / 2:
            break
        gain_db += TARGET_RMS_DB - db(rms)
    if abs(db(rms) - TARGET_RMS_DB) > LEVEL_TOLERANCE_DB:
        raise RuntimeError(f"{name} came out at {db(rms):.2f} dB RMS, not {TARGET_RMS_DB} dB")
    if peak > MAX_PEAK:
        raise RuntimeError(f"{name} clips (peak {peak:.3f}) at {TARGET_RMS_DB} dB RMS")
    return db(rms)


def main(argv):
    if len(argv) != 2 or not argv[1]:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    for tool in ("espeak-ng", "sox"):
        if not shutil.which(tool):
            print(f"make_voice_lines.py: {tool} is not installed (scripts/setup.sh installs it)", file=sys.stderr)
            return 1
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    try:
        with tempfile.TemporaryDirectory() as scratch:
            for name, text in LINES:
                speak(name, text, folder, scratch)
    except (RuntimeError, OSError) as error:
        print(f"make_voice_lines.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
