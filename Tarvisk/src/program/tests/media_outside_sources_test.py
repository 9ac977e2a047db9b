#!/usr/bin/env python3
"""The media check (media_outside_sources.py) on small made-up trees: a build graph with and without a rule that
writes into the committed media, and a "game" that writes nothing, one that writes new files and one that changes
a committed file through the run folder's links."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "media_outside_sources.py")


class MediaOutsideSourcesTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        root = self.root = os.path.join(self.scratch, "root")
        for folder in ("Tarvisk/media/gui", "Tarvisk/bin", "Korvane/media", "Tarvisk/src/program/tests"):
            os.makedirs(os.path.join(root, folder))
        self.write("Tarvisk/media/gui/look.xml", "<look/>\n")
        self.write("Korvane/media/shader.fx", "fx\n")
        self.write("Tarvisk/bin/version.cfg", "1\n")
        self.write("Tarvisk/bin/game_settings.cfg", "FrameRateSync = 0\nResolutionWidth = 1\n")
        for script in ("prepare_run_folder.sh", "small_run_settings.sh"):
            shutil.copy(os.path.join(HERE, script), os.path.join(root, "Tarvisk/src/program/tests", script))
        # The build folder's data root: the media as links into the sources, as the build makes it.
        self.build = os.path.join(self.scratch, "build")
        view = os.path.join(self.build, "data_root")
        for folder in ("Tarvisk/media/gui", "Korvane"):
            os.makedirs(os.path.join(view, folder))
        os.symlink(os.path.join(root, "Tarvisk/bin"), os.path.join(view, "Tarvisk/bin"))
        os.symlink(os.path.join(root, "Tarvisk/media/gui/look.xml"), os.path.join(view, "Tarvisk/media/gui/look.xml"))
        os.symlink(os.path.join(root, "Korvane/media"), os.path.join(view, "Korvane/media"))

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w") as f:
            f.write(text)

    def graph(self, outputs):
        lines = ["rule make", "  command = true", ""]
        lines += [f"build {o}: make" for o in outputs]
        with open(os.path.join(self.build, "build.ninja"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def game(self, body):
        path = os.path.join(self.scratch, "game.sh")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def check(self, game):
        return subprocess.run([sys.executable, CHECK, self.build, self.root, game, "5"], capture_output=True,
                              text=True)

    def test_cases(self):
        clean_graph = ["generated_media/sound/a.soundbank"]
        into_sources = clean_graph + [os.path.join(self.root, "Tarvisk/media/sound/a.soundbank")]
        # (graph outputs, game body, exit code, words the report must hold)
        cases = [
            (clean_graph, "true", 0, ["nothing in the committed media"]),
            (into_sources, "true", 1, ["build rules that write into the committed media", "Tarvisk/media/sound"]),
            (["other/file"], "true", 1, ["makes nothing in generated_media"]),
            # A new file in a folder of the view lands in the build folder, not in the sources.
            (clean_graph, "touch ../media/gui/new.xml", 0, ["nothing in the committed media"]),
            (clean_graph, "sleep 0.1; echo changed > ../media/gui/look.xml", 1,
             ["the run wrote", "Tarvisk/media/gui/look.xml"]),
            # Through a link to a folder of the sources it lands there.
            (clean_graph, "touch ../../Korvane/media/new.fx", 1, ["Korvane/media/new.fx"]),
            (clean_graph, "exit 3", None, ["the game ended with 3"]),
        ]
        for outputs, body, code, words in cases:
            with self.subTest(outputs=outputs, body=body):
                self.write("Tarvisk/media/gui/look.xml", "<look/>\n")
                for stray in ("Tarvisk/media/gui/new.xml", "Korvane/media/new.fx"):
                    if os.path.exists(os.path.join(self.root, stray)):
                        os.remove(os.path.join(self.root, stray))
                self.graph(outputs)
                result = self.check(self.game(body))
                report = result.stdout + result.stderr
                if code is None:
                    self.assertNotEqual(result.returncode, 0, report)
                else:
                    self.assertEqual(result.returncode, code, report)
                for word in words:
                    self.assertIn(word, report)


if __name__ == "__main__":
    unittest.main()
