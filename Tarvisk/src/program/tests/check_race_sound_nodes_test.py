#!/usr/bin/env python3
"""The race's sound node check on a small made-up race: a WAV of a chime, a surf of noise muffled under a
lowpass, and a log of the nodes, the music, the player's recording and the triggers' firings. A log and a mix that
agree pass; a chime late to its start, a lowpass that cuts nothing, a playlist after the countdown, a recording
that stops away from the gate and a frame of silence before the playlist are each caught."""
import array
import contextlib
import io
import math
import os
import random
import sys
import tempfile
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_race_sound_nodes  # noqa: E402

RATE = 48000
STEP = 0.033333
# Frames of the made-up race: the chime at 30, the surf from 60, the lowpass from 84 to 105.
CHIME, SURF, LOWPASS, SURF_END = 30, 60, 84, 105


def at(frame):
    return frame * STEP


def mix(chime_frame=CHIME, cut=True, gap_before=None):
    rng = random.Random(7)
    n = int(4.0 * RATE)
    out = [1e-4 * rng.gauss(0.0, 1.0) for _ in range(n)]
    if gap_before is not None:
        # The frame before the playlist's start cut to silence.
        out[int(at(gap_before - 1) * RATE):int(at(gap_before) * RATE)] = [0.0] * (int(at(gap_before) * RATE) -
                                                                                 int(at(gap_before - 1) * RATE))
    start = int(at(chime_frame) * RATE)
    for i in range(RATE // 2):
        t = i / RATE
        out[start + i] += 0.5 * math.sin(2 * math.pi * 2500 * t) * math.exp(-t / 0.03)
    surf_from, low_from, surf_to = (int(at(f) * RATE) for f in (SURF, LOWPASS, SURF_END))
    for i in range(surf_from, surf_to):
        out[i] += 0.2 * rng.gauss(0.0, 1.0)
    if cut:
        # Under the lowpass: a running mean of 48 samples, which keeps little above 4 kHz.
        window, total = 48, 0.0
        piece = out[low_from:surf_to]
        for i, v in enumerate(piece):
            total += v - (piece[i - window] if i >= window else 0.0)
            out[low_from + i] = total / window
    samples = array.array("h")
    for v in out:
        value = int(max(-1.0, min(1.0, v)) * 32767)
        samples.extend((value, value))
    return samples.tobytes()


def log(music=5, countdown=8, recording_stop=140):
    lines = ["[sound::FMODSoundTools::updateEventSystem]\tthe sound mix starts at 0.000 s",
             "[GameSceneGameState::logEventStates]\tGameSceneGameState: event states EventIntroState (frame 5, x)",
             "[GameSceneGameState::logEventStates]\tGameSceneGameState: event states EventCountdownState "
             "(frame %d, x)" % countdown,
             "[GameSceneGameState::logEventStates]\tGameSceneGameState: event states EventPlayingState (frame 20, x)"]

    def node(frame, what):
        lines.append("[SoundNodeLog::say]\tSoundNodes: frame %d at %.3f s: %s" % (frame, at(frame), what))

    def fire(frame, trigger):
        lines.append("[EventIntroState::prepareGameplayScenes]\tEventScene: frame %d %s actuator 0 -> x" % (frame,
                                                                                                          trigger))
    node(5, "the player's car is actuator 0")
    node(music, "music plays race_b of the gameplay playlist")
    fire(CHIME, "start_gate")
    node(CHIME, "start_gate_chime starts")
    node(CHIME + 1, "recording FirstLap_23_0 (the player's car) starts")
    node(CHIME + 30, "start_gate_chime stops")
    for name, frame in (("cave_reverb", 40), ("cave_chime", 42)):
        node(frame, name + " starts")
        node(frame + 10, name + " stops")
    fire(SURF, "surf_area")
    node(SURF, "bend_surf starts")
    fire(LOWPASS, "surf_lowpass_area")
    node(LOWPASS, "surf_lowpass starts")
    node(SURF_END, "bend_surf stops")
    node(SURF_END, "surf_lowpass stops")
    fire(110, "start_gate")
    node(recording_stop, "recording FirstLap_23_0 (the player's car) stops with 80 samples over 2.66 s")
    node(recording_stop + 1, "recording FirstLap_23_0 (the player's car) dumped to userdata:/DATA_DUMP/F.recData")
    return "\n".join(lines) + "\n"


class CheckRaceSoundNodesTest(unittest.TestCase):
    def run_check(self, wav_bytes, text):
        with tempfile.TemporaryDirectory() as folder:
            wav = os.path.join(folder, "race.wav")
            with wave.open(wav, "wb") as w:
                w.setnchannels(2)
                w.setsampwidth(2)
                w.setframerate(RATE)
                w.writeframes(wav_bytes)
            path = os.path.join(folder, "run.log")
            with open(path, "w") as f:
                f.write(text)
            printed = io.StringIO()
            old = sys.argv
            sys.argv = ["check_race_sound_nodes.py", path, wav]
            try:
                with contextlib.redirect_stdout(printed):
                    code = check_race_sound_nodes.main()
            finally:
                sys.argv = old
            return code, printed.getvalue()

    def test_a_mix_that_agrees_with_its_log_passes(self):
        code, printed = self.run_check(mix(), log(recording_stop=111))
        self.assertEqual(code, 0, printed)
        self.assertNotIn("FAIL", printed)

    def test_each_disagreement_is_caught(self):
        cases = [
            ("a chime five frames late", mix(chime_frame=CHIME + 5), log(recording_stop=111), "gate chime rises"),
            ("a lowpass that cuts nothing", mix(cut=False), log(recording_stop=111), "lowpass takes"),
            ("a playlist after the countdown", mix(), log(music=12, recording_stop=111), "playlist starts"),
            ("a recording stopped away from the gate", mix(), log(recording_stop=140), "first lap is recorded"),
            ("the menu's music cut a frame before the race's", mix(gap_before=5), log(recording_stop=111),
             "without a gap"),
        ]
        for what, wav_bytes, text, failing in cases:
            with self.subTest(what):
                code, printed = self.run_check(wav_bytes, text)
                self.assertEqual(code, 1, printed)
                failed = [line for line in printed.splitlines() if line.startswith("FAIL")]
                self.assertEqual(len(failed), 1, printed)
                self.assertIn(failing, failed[0])


if __name__ == "__main__":
    unittest.main()
