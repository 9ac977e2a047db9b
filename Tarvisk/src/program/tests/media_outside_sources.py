#!/usr/bin/env python3
"""Checks that neither the build nor a run of the game writes into the committed media folders.

The build: no output of the build graph (ninja's list of every file a rule makes) lies in Tarvisk/media or
Korvane/media of the sources; generated media go to the build's generated_media folder.
A run: the game plays its start screen headless for a number of frames in a run folder made from the build's
data root (where every media file is a link, many of them into the sources); afterwards no file or folder in the
committed media folders is new or changed.

Usage: media_outside_sources.py <build folder> <source root> <TarviskGame> [frames]
"""
import os
import subprocess
import sys
import tempfile
import time

MEDIA_FOLDERS = ("Tarvisk/media", "Korvane/media")


def inside(path, folders):
    return any(path == f or path.startswith(f + os.sep) for f in folders)


def build_outputs(build):
    """Every file the build graph makes, as absolute paths; None where the graph is not ninja's."""
    if not os.path.isfile(os.path.join(build, "build.ninja")):
        return None
    listed = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], check=True, capture_output=True,
                            text=True).stdout
    outputs = []
    for line in listed.splitlines():
        name = line.rsplit(": ", 1)[0]
        if not name:
            continue
        outputs.append(os.path.realpath(os.path.join(build, name)))
    return outputs


def listing(folders):
    """Each file and folder under the folders (links not followed), with its modification time."""
    found = {}
    for top in folders:
        for here, dirs, files in os.walk(top):
            for name in dirs + files:
                path = os.path.join(here, name)
                found[path] = os.lstat(path).st_mtime_ns
    return found


def written_between(before, after):
    return sorted(p for p, t in after.items() if before.get(p) != t)


def run_game(build, root, game, frames, folders):
    """Plays the start screen for `frames` frames; the committed media paths it made or changed."""
    data_root = os.path.join(build, "data_root")
    with tempfile.TemporaryDirectory() as scratch:
        run = os.path.join(scratch, "run")
        subprocess.run(["sh", os.path.join(root, "Tarvisk/src/program/tests/prepare_run_folder.sh"), data_root, run],
                       check=True)
        subprocess.run(["sh", os.path.join(root, "Tarvisk/src/program/tests/small_run_settings.sh"),
                        os.path.join(run, "Tarvisk/bin/game_settings.cfg")], check=True)
        before = listing(folders)
        # A file written in the same clock tick as the listing would keep its time.
        time.sleep(0.05)
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", MESA_SHADER_CACHE_DISABLE="true",
                   PLATFORM_CLOSE_AFTER_FRAMES=str(frames), PLATFORM_MESSAGEBOX_ANSWER="IGNORE",
                   HOME=os.path.join(scratch, "home"))
        with open(os.path.join(scratch, "run.log"), "w") as log:
            code = subprocess.run([game], cwd=os.path.join(run, "Tarvisk/bin"), env=env, stdout=log,
                                  stderr=subprocess.STDOUT).returncode
        if code != 0:
            with open(os.path.join(scratch, "run.log")) as log:
                print("".join(log.readlines()[-30:]))
            raise SystemExit(f"the game ended with {code}")
        return written_between(before, listing(folders))


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__)
        return 2
    build, root, game = (os.path.realpath(a) for a in argv[1:4])
    frames = int(argv[4]) if len(argv) == 5 else 120
    folders = [os.path.join(root, f) for f in MEDIA_FOLDERS]
    failed = False
    outputs = build_outputs(build)
    if outputs is None:
        print("no ninja build graph in the build folder: its outputs are not checked")
    else:
        into_sources = [o for o in outputs if inside(o, folders)]
        if into_sources:
            failed = True
            print("build rules that write into the committed media:")
            for path in into_sources[:20]:
                print("  " + os.path.relpath(path, root))
        if not any(inside(o, [os.path.join(build, "generated_media")]) for o in outputs):
            failed = True
            print("the build graph makes nothing in generated_media: the check looks at the wrong graph")
    written = run_game(build, root, game, frames, folders)
    if written:
        failed = True
        print("the run wrote into the committed media:")
        for path in written[:20]:
            print("  " + os.path.relpath(path, root))
    if not failed:
        print(f"{len(outputs or [])} build outputs and a run of {frames} frames: nothing in the committed media")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
