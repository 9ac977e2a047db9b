#!/usr/bin/env python3
"""The HUD journal's check on small logs: a logged journal within the tolerances (speed 3 km/h, bars 3 %,
times 0.05 s) passes; a speed 4 km/h off, a bar 4 % off, a time 0.06 s off, another lap or place, another
count of specials, another message, a missing or an extra line fails."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_hud_log  # noqa: E402
import golden_pair  # noqa: E402

SHOWS = ("VehiclePlayerHUD: viewport 0 shows at {second} s: speed {speed} health {health} shield 0 nitro 14 "
         "angel fire {angel} plasma shield 0 barrel roll 86 | {lap} | Position 4 | {clock}")


def shows(second=12, speed=118, health=100, angel=3, lap="Lap 1/2", clock="00:12:03"):
    return SHOWS.format(second=second, speed=speed, health=health, angel=angel, lap=lap, clock=clock)


GOLDEN = [
    shows(),
    "VehiclePlayerHUD: viewport 0 calls root.send_message.takes_lead(Vesper, 2, false) at race time 12.40 s",
    'VehiclePlayerHUD: message box "Vesper takes the lead"',
    shows(second=13, speed=120, clock="00:13:00"),
]


class CompareHudLogTest(unittest.TestCase):
    def check(self, logged, golden=GOLDEN):
        return golden_pair.run_on_files(compare_hud_log.main, golden, logged)

    def test_journals_within_the_tolerances_pass(self):
        cases = {
            "the same": GOLDEN,
            "speed 3 off, health 3 off, time 0.05 off": [shows(speed=121, health=97, clock="00:12:08")] + GOLDEN[1:],
            "the message's time 0.05 off": [GOLDEN[0], GOLDEN[1].replace("12.40", "12.45")] + GOLDEN[2:],
        }
        for name, logged in cases.items():
            with self.subTest(name):
                self.assertEqual(self.check(logged), 0)

    def test_what_a_player_would_notice_fails(self):
        cases = {
            "speed 4 off": [shows(speed=122)] + GOLDEN[1:],
            "health 4 off": [shows(health=96)] + GOLDEN[1:],
            "time 0.06 off": [shows(clock="00:12:09")] + GOLDEN[1:],
            "another lap": [shows(lap="Lap 2/2")] + GOLDEN[1:],
            "another count of angel fire": [shows(angel=2)] + GOLDEN[1:],
            "another second": [shows(second=11)] + GOLDEN[1:],
            "no time at all": [shows(clock="-:-:-")] + GOLDEN[1:],
            "another leader": [GOLDEN[0], GOLDEN[1].replace("Vesper", "Quill")] + GOLDEN[2:],
            "the message 0.06 s late": [GOLDEN[0], GOLDEN[1].replace("12.40", "12.46")] + GOLDEN[2:],
            "another box text": GOLDEN[:2] + ['VehiclePlayerHUD: message box "LAST LAP"'] + GOLDEN[3:],
            "a missing line": GOLDEN[:-1],
            "an extra line": GOLDEN + [shows(second=14)],
            "a gauge line for a message": [GOLDEN[0], shows()] + GOLDEN[2:],
            "nothing": [],
        }
        for name, logged in cases.items():
            with self.subTest(name):
                self.assertEqual(self.check(logged), 1)


if __name__ == "__main__":
    unittest.main()
