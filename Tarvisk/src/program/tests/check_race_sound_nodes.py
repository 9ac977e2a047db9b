#!/usr/bin/env python3
"""Holds the first race's mix (the WAV the game wrote) against what its log says the ridge's sound nodes did,
measured by sox. The log's lines: "the sound mix starts at <t> s"; "SoundNodes: frame <f> at <t> s: <node>
starts|stops", "... music plays <track> ...", "... recording <id> starts|stops ...|dumped to <file>" and "the
player's car is actuator <n>"; the triggers' firings "EventScene: frame <f> <trigger> actuator <n> -> ..."; the
event states with their frames. Checked:
- every sound node of the lap starts and stops;
- the start gate's chime rises (2-3 kHz) at least 20 dB over the three frames before it within 2 frames of its
  first start;
- on a pass through the last bend (the player's, or where another car's lowpass was already on as the player
  came, the first car's pass that starts the surf and then the lowpass), the mix above 4 kHz loses at least 20 dB
  from the open surf to the stretch under the lowpass;
- the gameplay playlist starts as the race is prepared for its countdown: at most 3 frames (the preparation's
  updates) before the countdown state, and before the race;
- the menu's music gives way to the race's without a gap: no 5 ms window from 4 frames before the playlist's
  start to 2 frames after it is 40 dB or more under the 4 frames before (a track cut, not let fade, clicks and
  leaves a frame of silence);
- the player's car's recording starts and stops within a frame of its first two passes of the start gate, and is
  dumped (the file there, when the user data folder is given).
The chime struck in the cave's reverb zone is measured too (its decay and the dry gate chime's) and printed, not
judged: the race's engines keep the chime band's floor within 30 dB of the chime, above the reverb's tail.

usage: check_race_sound_nodes.py <run.log> <race.wav> [<user data folder>]
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sound", "tools"))
from sox_levels import Checks, is_48k_stereo, rms_db, sox  # noqa: E402

RATE = 48000
FRAME_S = 0.033333
FRAME = int(RATE * FRAME_S)
MIX = re.compile(r"the sound mix starts at (-?\d+\.\d+) s")
NODE = re.compile(r"SoundNodes: frame (\d+) at (-?\d+\.\d+) s: (\S+) (starts|stops)$")
MUSIC = re.compile(r"SoundNodes: frame (\d+) at (-?\d+\.\d+) s: music plays (\S+)")
PLAYER = re.compile(r"SoundNodes: frame \d+ at \S+ s: the player's car is actuator (-?\d+)")
RECORDING = re.compile(r"SoundNodes: frame (\d+) at \S+ s: recording (\S+) \(the player's car\) "
                       r"(starts|stops|dumped to (\S+))")
FIRING = re.compile(r"EventScene: frame (\d+) (\S+) actuator (-?\d+) ->")
STATE = re.compile(r"GameSceneGameState: event states (\S+) \(frame (\d+)")
NODES = ("start_gate_chime", "cave_reverb", "cave_chime", "bend_surf", "surf_lowpass")


def band(wav, out, *effect):
    sox(wav, out, "remix", "1v0.5,2v0.5", *effect)
    return out


def decay(wav, onset, seconds=1.0, window=480):
    """The 10 ms envelope's time from 5 to 25 dB under its peak, times three (an RT60 estimate), and the peak."""
    envelope = [rms_db(wav, onset + i * window, window) for i in range(int(seconds * RATE / window))]
    peak = max(range(len(envelope)), key=lambda i: envelope[i])
    t5 = next((i for i in range(peak, len(envelope)) if envelope[i] < envelope[peak] - 5.0), None)
    t25 = next((i for i in range(peak, len(envelope)) if envelope[i] < envelope[peak] - 25.0), len(envelope))
    return (3.0 * (t25 - t5) * window / RATE if t5 is not None else None), envelope[peak]


def main():
    log_path, wav = sys.argv[1:3]
    userdata = sys.argv[3] if len(sys.argv) > 3 else None
    out = os.path.dirname(os.path.abspath(wav))
    mix, player, music = None, None, None
    starts, stops, recording, states = {}, {}, {}, {}
    firings = {}  # (trigger, actuator) -> frames
    frame_time = {}
    with open(log_path, errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            m = MIX.search(line)
            if m and mix is None:
                mix = float(m.group(1))
            m = NODE.search(line)
            if m:
                table = starts if m.group(4) == "starts" else stops
                table.setdefault(m.group(3), []).append((int(m.group(1)), float(m.group(2))))
                frame_time[int(m.group(1))] = float(m.group(2))
            m = MUSIC.search(line)
            if m and music is None:
                music = int(m.group(1))
            m = PLAYER.search(line)
            if m:
                player = int(m.group(1))
            m = RECORDING.search(line)
            if m:
                recording.setdefault(m.group(3).split()[0], (int(m.group(1)), m.group(4)))
            m = FIRING.search(line)
            if m:
                firings.setdefault((m.group(2), int(m.group(3))), []).append(int(m.group(1)))
            m = STATE.search(line)
            if m:
                states.setdefault(m.group(1), int(m.group(2)))
    check = Checks()
    failures = check.failures
    check(is_48k_stereo(wav), "the WAV is 48 kHz stereo")
    check(mix is not None and player is not None and frame_time, "the log names the mix's start and the player's car")
    for name in NODES:
        check(name in starts and name in stops, "%s starts and stops" % name)
    if failures:
        return 1
    # The counter's time of a frame, from the nodes' lines (a fixed step a frame).
    known = min(frame_time)

    def sample(frame):
        return int(round((frame_time[known] + (frame - known) * FRAME_S - mix) * RATE))

    chimes = band(wav, os.path.join(out, "chime_band.wav"), "sinc", "2000-3000")
    gate_frame = starts["start_gate_chime"][0][0]
    gate = sample(gate_frame)
    before = rms_db(chimes, gate - 3 * FRAME, 3 * FRAME)
    onset = next((k for k in range(-2, 8) if rms_db(chimes, gate + k * FRAME, FRAME) > before + 20.0), None)
    check(onset is not None and 0 <= onset <= 2,
          "the gate chime rises within 2 frames of its start at frame %d (frame %s after it, %.1f dB before)"
          % (gate_frame, onset, before))

    high = band(wav, os.path.join(out, "above_4k.wav"), "sinc", "4000")
    def open_and_muffled(entered, muffled_at):
        surf_on = [f for f, _ in starts["bend_surf"]]
        low_on = [f for f, _ in starts["surf_lowpass"]]
        low_off = [f for f, _ in stops["surf_lowpass"]]
        ok = bool(entered and muffled_at)
        if ok:
            # The surf sounds from the player's entry on (or from an earlier car's, still in the bend); the lowpass
            # from the start nearest the player's entry under it to its next stop.
            surf_from = max([f for f in surf_on if f <= entered[0]] or [entered[0]])
            low_from = min([f for f in low_on if f >= muffled_at[0] - 1] or [None], key=lambda f: f or 0)
            ok = low_from is not None and surf_from < low_from
        if ok:
            low_to = min([f for f in low_off if f > low_from] or [low_from + 30])
            # No lowpass over the open stretch.
            clear = all(not (a < low_from and b > surf_from) for a, b in zip(low_on, low_off))
            open_from, open_to = sample(max(surf_from, entered[0])) + RATE // 5, sample(low_from)
            muffled_from, muffled_to = sample(low_from) + RATE // 2, sample(low_to)
            ok = clear and open_to - open_from > RATE // 10 and muffled_to - muffled_from > RATE // 10
        return (open_from, open_to, muffled_from, muffled_to, low_from, low_to) if ok else None

    # The player's pass; where a car just ahead of it had the lowpass on already as it came (the zone's sound is
    # one, whoever is in it), the first other pass that has both stretches: the mix is the same, heard at the
    # player's ears.
    actors = [player] + sorted({who for (area, who) in firings if area == "surf_area" and who != player})
    stretches = None
    for who in actors:
        stretches = open_and_muffled(firings.get(("surf_area", who), []), firings.get(("surf_lowpass_area", who), []))
        if stretches:
            break
    ok = stretches is not None
    if ok:
        open_from, open_to, muffled_from, muffled_to, low_from, low_to = stretches
    check(ok, "a pass of the last bend has an open stretch of surf and one under the lowpass")
    if ok:
        open_level = rms_db(high, open_from, open_to - open_from)
        muffled = rms_db(high, muffled_from, muffled_to - muffled_from)
        check(open_level > -40.0, "the surf is heard above 4 kHz on the open stretch (%.1f dB)" % open_level)
        check(open_level - muffled >= 20.0,
              "the lowpass takes %.1f dB off above 4 kHz (at least 20; %.1f dB under it, frames %d to %d)"
              % (open_level - muffled, muffled, low_from, low_to))

    countdown = states.get("EventCountdownState")
    racing = states.get("EventPlayingState")
    check(music is not None and countdown is not None and racing is not None and
          countdown - 3 <= music <= countdown and music < racing,
          "the playlist starts as the race is prepared for its countdown (frame %s, the countdown state from frame "
          "%s, the race from %s)" % (music, countdown, racing))

    if music is not None:
        given_way = sample(music)
        menu = rms_db(wav, given_way - 8 * FRAME, 4 * FRAME)
        window = RATE // 200
        quietest = min(rms_db(wav, at, window) for at in range(given_way - 4 * FRAME, given_way + 2 * FRAME, window))
        check(quietest > menu - 40.0,
              "the menu's music gives way to the race's without a gap at frame %d (the quietest 5 ms %.1f dB, the "
              "music before %.1f dB)" % (music, quietest, menu))

    gates = firings.get(("start_gate", player), [])
    check("starts" in recording and "stops" in recording and "dumped" in recording and len(gates) >= 2 and
          abs(recording["starts"][0] - gates[0]) <= 1 and abs(recording["stops"][0] - gates[1]) <= 1 and
          recording["dumped"][0] > recording["stops"][0],
          "the player's first lap is recorded from its first pass of the gate to its second and dumped (%s, the "
          "gate at %s)" % (recording, gates[:2]))
    if userdata and "dumped" in recording:
        name = recording["dumped"][1].split(":/", 1)[-1]
        path = os.path.join(userdata, name)
        check(os.path.isfile(path) and os.path.getsize(path) > 0, "the dumped recording %s is there" % path)

    knock = firings.get(("cave_knock_area", player), [])
    cave = [f for f, _ in starts["cave_chime"] if knock and abs(f - knock[0]) <= 1]
    if cave:
        wet, wet_peak = decay(chimes, sample(cave[0]))
        dry, dry_peak = decay(chimes, gate)
        floor = rms_db(chimes, sample(cave[0]) - RATE // 2, RATE // 2)
        print("info: the chime in the cave dies away in %s s from %.1f dB, the dry gate chime in %s s from %.1f dB; "
              "the band's floor before it %.1f dB" % (wet, wet_peak, dry, dry_peak, floor))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
