#!/usr/bin/env python3
"""The input scripts' merge: events keep their frames and order, the first script's go first within a frame,
the heads open the result, and a script whose frames go backwards is refused."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import merge_input_scripts  # noqa: E402


class MergeInputScriptsTest(unittest.TestCase):
    def merge(self, *scripts):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for i, text in enumerate(scripts):
                path = os.path.join(folder, f"part{i}.input")
                with open(path, "w") as f:
                    f.write(text)
                paths.append(path)
            out = os.path.join(folder, "out.input")
            merge_input_scripts.main(["merge", out] + paths)
            with open(out) as f:
                return f.read().splitlines()

    def test_events_interleave_by_frame(self):
        pads = "# pads\npad 0 connect\nframe 10\npad 0 state 1 0 0 0 0 0 0\nframe 30\npad 0 state 0 0 0 0 0 0 0\n"
        keys = "# keys\nframe 10\nkey 41 down\nchar 108\nframe 20\nkey 41 up\n"
        self.assertEqual(self.merge(pads, keys), [
            "# pads", "pad 0 connect", "# keys",
            "frame 10", "pad 0 state 1 0 0 0 0 0 0",
            "frame 10", "key 41 down", "char 108",
            "frame 20", "key 41 up",
            "frame 30", "pad 0 state 0 0 0 0 0 0 0"])

    def test_frames_going_backwards_are_refused(self):
        with self.assertRaises(SystemExit):
            self.merge("frame 5\nkey 1 down\nframe 4\nkey 1 up\n", "")


if __name__ == "__main__":
    unittest.main()
