#!/usr/bin/env python3
"""The race's firing check on small lists: a logged list that agrees (frames within two, equal firings of one
frame in either order) passes; a firing late by three frames, a missing, an extra, a changed or an empty list
fails."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare_firings  # noqa: E402
import golden_pair  # noqa: E402

GOLDEN = [
    "frame 120 finish_line actuator 0 -> finish_sparks finish_message lap_counter",
    "frame 120 finish_line actuator 2 -> finish_sparks finish_message lap_counter",
    "frame 150 drone_chance actuator -1 -> drone",
    "frame 300 last_lap_gate actuator 0 -> last_lap_flight",
]


class CompareFiringsTest(unittest.TestCase):
    def check(self, logged, golden=GOLDEN):
        return golden_pair.run_on_files(compare_firings.main, golden, logged)

    def test_agreeing_lists_pass(self):
        cases = {
            "the same": GOLDEN,
            "frames two off": [GOLDEN[0].replace("120", "122"), GOLDEN[1].replace("120", "118"), GOLDEN[2],
                               GOLDEN[3].replace("300", "302")],
            "one frame's firings swapped": [GOLDEN[1], GOLDEN[0], GOLDEN[2], GOLDEN[3]],
        }
        for name, logged in cases.items():
            with self.subTest(name):
                self.assertEqual(self.check(logged), 0)

    def test_lists_that_differ_fail(self):
        cases = {
            "three frames late": [GOLDEN[0], GOLDEN[1], GOLDEN[2], GOLDEN[3].replace("300", "303")],
            "a firing missing": GOLDEN[:3],
            "a firing more": GOLDEN + ["frame 400 drone_chance actuator -1 -> drone"],
            "another actuator": [GOLDEN[0], GOLDEN[1], GOLDEN[2], GOLDEN[3].replace("actuator 0", "actuator 1")],
            "another target": [GOLDEN[0], GOLDEN[1], GOLDEN[2], GOLDEN[3].replace("last_lap_flight", "drone")],
            "not a firing": GOLDEN + ["the race ended"],
        }
        for name, logged in cases.items():
            with self.subTest(name):
                self.assertEqual(self.check(logged), 1)

    def test_an_empty_golden_list_fails(self):
        self.assertEqual(self.check([], golden=[]), 1)


if __name__ == "__main__":
    unittest.main()
