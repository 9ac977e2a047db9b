#!/usr/bin/env python3
"""Runs a car's lap of the yard through its sound scene (YardSoundRaceDemo) and measures the WAV it writes with
sox against the run's log: the start gate's chime rises within two frames of the gate's firing and its band is
silent before it and away from the chimes; the chime struck in the reverb zone under the turret base dies away at
least three times slower (RT60) than the dry gate chime; the surf by the sea loses at least 20 dB above 4 kHz where
the lowpass zone lies; the playlist starts with the countdown and the music is louder near the finish line.
The first lap's recording is dumped between the gate's two passes; given the playback program and its golden
output, that recording is played back into a car and the output (poses, tricks, score) must match the golden file.

usage: yard_sound_wav.py <YardSoundRaceDemo> <media folder> <output folder> [<YardLapPlayback> <golden file>]
"""
import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sound", "tools"))
from sox_levels import Checks, is_48k_stereo, rms_db, sox  # noqa: E402

RATE = 48000
FRAME = 1600  # sample frames of one 30 Hz frame
EVENT = re.compile(r"^frame (\d+) sample (\d+): (\S+) (starts|stops)$")
CAR = re.compile(r"^frame (\d+) sample (\d+): car at (\S+) (\S+)$")
MUSIC = re.compile(r"^frame (\d+) sample (\d+): music plays")
COUNTDOWN = re.compile(r"^frame (\d+) sample (\d+): the countdown (starts|ends)$")
RECORDING = re.compile(r"^frame (\d+) sample (\d+): recording (\S+) (starts|stops|dumped to (\S+))")
GATE = (0.0, -15.0)


def band(wav, out, *effect):
    """The mix's two channels summed to one and filtered by sox."""
    sox(wav, out, "remix", "1v0.5,2v0.5", *effect)
    return out


def decay_time(wav, onset, seconds=1.0, window=480):
    """RT60 by backward integration of the energy in 10 ms windows after an onset: three times the time the
    integrated decay takes from 5 to 25 dB under its start (to the stretch's end when it has not fallen so far)."""
    energy = [10.0 ** (rms_db(wav, onset + i * window, window) / 10.0) for i in range(int(seconds * RATE / window))]
    left, curve = sum(energy), []
    for e in energy:
        curve.append(10.0 * math.log10(max(left / sum(energy), 1e-30)))
        left -= e
    t5 = next((i for i, v in enumerate(curve) if v < -5.0), None)
    if t5 is None:
        return None
    t25 = next((i for i, v in enumerate(curve) if v < -25.0), len(curve))
    return 3.0 * (t25 - t5) * window / RATE


def main():
    demo, media, out = sys.argv[1:4]
    playback = sys.argv[4:6]
    os.makedirs(out, exist_ok=True)
    run = subprocess.run([demo, media, out], capture_output=True, text=True)
    with open(os.path.join(out, "yard_sound_race.log"), "w") as log:
        log.write(run.stdout)
    print(run.stdout, end="")
    if run.returncode != 0:
        print(run.stderr)
        print("FAIL: the run ended with %d" % run.returncode)
        return 1
    wav = os.path.join(out, "yard_sound_race.wav")
    starts, stops, cars, music, recording, countdown = {}, {}, [], None, {}, {}
    for line in run.stdout.splitlines():
        m = EVENT.match(line)
        if m:
            table = starts if m.group(4) == "starts" else stops
            table.setdefault(m.group(3), []).append((int(m.group(1)), int(m.group(2))))
        m = CAR.match(line)
        if m:
            cars.append((int(m.group(2)), float(m.group(3)), float(m.group(4))))
        m = MUSIC.match(line)
        if m and music is None:
            music = int(m.group(1))
        m = COUNTDOWN.match(line)
        if m:
            countdown[m.group(3)] = int(m.group(1))
        m = RECORDING.match(line)
        if m:
            recording[m.group(4).split()[0]] = (int(m.group(1)), m.group(5))
    check = Checks()
    failures = check.failures
    check(is_48k_stereo(wav), "the WAV is 48 kHz stereo")
    for name in ("start_gate_chime", "turret_base_chime", "turret_base_reverb", "shore_surf", "shore_lowpass"):
        check(name in starts and name in stops, "%s starts and stops" % name)
    if failures:
        return 1

    chimes = band(wav, os.path.join(out, "chime_band.wav"), "sinc", "2000-3000")
    gate_frame, gate = starts["start_gate_chime"][0]
    before = rms_db(chimes, gate - 3 * FRAME, 3 * FRAME)
    onset = next((k for k in range(-2, 8) if rms_db(chimes, gate + k * FRAME, FRAME) > max(before + 30.0, -40.0)),
                 None)
    check(onset is not None and 0 <= onset <= 2,
          "the gate chime rises within 2 frames of the gate's firing at frame %d (frame %s after it, %.1f dB before)"
          % (gate_frame, onset, before))
    first = cars[0][0] if cars else 0
    check(rms_db(chimes, first, gate - first) < -60.0, "the chime band is silent before the gate")
    north_from = stops["turret_base_reverb"][0][1] + RATE
    north_to = starts["shore_surf"][0][1]
    north = rms_db(chimes, north_from, north_to - north_from)
    check(north_to - north_from > RATE and north < -60.0,
          "the chime band is silent on the north straight (%.1f dB)" % north)

    knock = starts["turret_base_chime"][0][1]
    dry = decay_time(chimes, gate)
    wet = decay_time(chimes, knock)
    check(dry is not None and wet is not None and wet >= 3.0 * dry,
          "the chime in the reverb zone dies away in %.2f s, the dry gate chime in %.2f s" % (wet or 0, dry or 0))

    high = band(wav, os.path.join(out, "above_4k.wav"), "sinc", "4000")
    surf, lowpass, surf_end = starts["shore_surf"][0][1], starts["shore_lowpass"][0][1], stops["shore_surf"][0][1]
    open_level = rms_db(high, surf + RATE // 5, lowpass - surf - RATE // 5)
    muffled = rms_db(high, lowpass + RATE // 2, surf_end - lowpass - RATE // 2)
    check(open_level > -40.0, "the surf is heard above 4 kHz on the open shore (%.1f dB)" % open_level)
    check(open_level - muffled >= 20.0,
          "the lowpass zone takes %.1f dB off above 4 kHz (at least 20)" % (open_level - muffled))
    quiet = rms_db(high, north_from, north_to - north_from)
    check(quiet < -60.0, "nothing above 4 kHz on the north straight (%.1f dB)" % quiet)
    after = rms_db(high, surf_end + RATE // 5, RATE)
    check(after < -60.0, "nothing above 4 kHz once the car has left the shore (%.1f dB)" % after)

    check("starts" in countdown and "ends" in countdown and music is not None and
          0 <= music - countdown["starts"] <= 2 and music < countdown["ends"],
          "the playlist starts with the countdown (frame %s, the countdown from frame %s to %s)"
          % (music, countdown.get("starts"), countdown.get("ends")))
    check("ends" in countdown and gate_frame > countdown["ends"], "the car reaches the gate after the countdown")
    tunes = band(wav, os.path.join(out, "music_band.wav"), "sinc", "150-800")
    near = [s for s, x, z in cars if math.hypot(x - GATE[0], z - GATE[1]) < 4.0]
    far = [s for s, x, z in cars if math.hypot(x - GATE[0], z - GATE[1]) > 25.0]
    if near and far:
        near_db = sum(rms_db(tunes, s - RATE // 4, RATE // 2) for s in near) / len(near)
        far_db = sum(rms_db(tunes, s - RATE // 4, RATE // 2) for s in far) / len(far)
        check(near_db >= far_db + 3.0, "the music is %.1f dB near the finish, %.1f dB far from it" % (near_db, far_db))
    else:
        check(False, "the car passes near the finish and far from it")
    gates = starts.get("start_gate_chime", [])
    check("starts" in recording and "stops" in recording and "dumped" in recording and len(gates) >= 2 and
          abs(recording["starts"][0] - gates[0][0]) <= 1 and abs(recording["stops"][0] - gates[1][0]) <= 1,
          "the first lap is recorded from the gate's first firing to its second and dumped (%s)" % recording)
    if playback and "dumped" in recording:
        program, golden = playback
        played = subprocess.run([program, os.path.join(out, "userdata", recording["dumped"][1]),
                                 os.path.join(media, "gameplay", "tricks.settings")], capture_output=True, text=True)
        with open(os.path.join(out, "yard_lap_playback.txt"), "w") as kept:
            kept.write(played.stdout)
        print(played.stdout, end="")
        with open(golden) as expected:
            want = expected.read()
        check(played.returncode == 0, "the playback ends well (%d) %s" % (played.returncode, played.stderr.strip()))
        check(played.stdout == want, "the playback's poses, tricks and score match %s" % os.path.basename(golden))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
